// The player's current interactable and the interactables registered with the player.
#include "kits/shooter/PlayerEventHandler.h"

#include "host/World.h"
#include "kits/shooter/Interactable.h"

#include <algorithm>

namespace gloam {

// Tracks one current interactable and a list of registered ones, held through Refs, so a target
// that is gone reads as none. Setting a new current one stores it, traces the change and then ends
// the previous interaction. Registering twice leaves one entry.
Interactable* PlayerEventHandler::currentInteractable() const {
    return current_.Get();
}

void PlayerEventHandler::SetCurrentInteractable(Interactable* i) {
    Interactable* previous = current_.Get();
    if (previous == i) return;
    current_ = i;
    if (world().trace().On())
        world().trace().Emit("shooter.interactable",
                             {{"obj", gameObject().Path()},
                              {"target", i ? TraceValue(i->gameObject().Path()) : TraceValue()}});
    // Called after current_ holds the new value, so code run from here that asks for the current
    // interactable gets the new one.
    if (previous) previous->FinishInteraction();
}

void PlayerEventHandler::RegisterInteractable(Interactable& i) {
    if (!IsRegistered(i)) registered_.emplace_back(&i);
}

void PlayerEventHandler::UnregisterInteractable(Interactable& i) {
    std::erase_if(registered_, [&](const Ref<Interactable>& r) { return r.Get() == &i; });
}

bool PlayerEventHandler::IsRegistered(const Interactable& i) const {
    return std::any_of(registered_.begin(), registered_.end(),
                       [&](const Ref<Interactable>& r) { return r.Get() == &i; });
}

size_t PlayerEventHandler::registeredCount() const {
    // Entries whose interactable is gone stay in the list, so size() would count too many.
    return static_cast<size_t>(std::count_if(registered_.begin(), registered_.end(),
                                             [](const Ref<Interactable>& r) { return !!r; }));
}

} // namespace gloam
