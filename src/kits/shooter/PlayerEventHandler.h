// The player's event handler, on the root of the player's hierarchy: which interactable the
// player is looking at now, and the interactables that belong to this player.
#pragma once

#include "host/Object.h"

#include <vector>

namespace gloam {

class Interactable;

class PlayerEventHandler : public Behaviour {
    GLOAM_COMPONENT(PlayerEventHandler)
public:
    // The interactable the interactor found in view this frame; none when nothing is in reach.
    Interactable* currentInteractable() const;
    // Changing it tells the previous one that its interaction is over.
    void SetCurrentInteractable(Interactable* i);

    void RegisterInteractable(Interactable& i);
    void UnregisterInteractable(Interactable& i);
    bool IsRegistered(const Interactable& i) const;
    size_t registeredCount() const;

private:
    Ref<Interactable> current_;
    std::vector<Ref<Interactable>> registered_;
};

} // namespace gloam
