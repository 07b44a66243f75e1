// The interactable base: settings, start-up, registration with the player, trigger entry.
#include "kits/shooter/Interactable.h"

#include "host/Requirements.h"
#include "kits/shooter/PlayerEventHandler.h"

#include <algorithm>

namespace gloam {

// Gives usable objects their shared behaviour: who may use them, how they are triggered and which
// player they register with. The normal kind waits for an interactor to call TryInteract, while
// the trigger kinds call it themselves from OnTriggerEnter. The names returned here follow the
// order of InteractType.
std::span<const char* const> EnumNames(InteractType) {
    static const char* const names[] = {"Normal", "Trigger", "CollisionTrigger"};
    return names;
}

void Interactable::Visit(SettingsVisitor& v) {
    v("interactType", interactType,
      {"Normal: aim at it and press interact; Trigger, CollisionTrigger: walk into its collider"});
    v("recipientTags", recipientTags, {"tags of the objects that may use it"});
    v("interactDistance", interactDistance,
      {"farthest aim distance that can use it; 0 leaves it to the interactor's reach", "m"});
    v.Describe({"crosshair shown while aiming at it"});
    v.AssetField("crosshair", crosshair, AssetKind::Texture);
    v("promptText", promptText, {"text shown while it can be used"});
    v("promptDelay", promptDelay, {"time aimed at before the prompt shows", "s"});
}

void Interactable::Require(Requirements& r) const {
    r.AtLeast("interactDistance", interactDistance, 0, "0 leaves it to the interactor's reach");
    r.AtLeast("promptDelay", promptDelay, 0, "a wait cannot run backwards");
}

void Interactable::Start() {
    // Added whatever tags the settings list, so objects tagged Player are recipients too. A
    // repeated tag does no harm, as IsRecipient just looks for a match.
    recipientTags.emplace_back(kDefaultRecipientTag);
    if (interactType == InteractType::Normal) return;
    // The trigger kinds depend on OnTriggerEnter, so a solid collider on this object is switched
    // over; an object without a collider is left as it is.
    if (Collider* c = collider(); c && !c->isTrigger) {
        c->isTrigger = true;
        c->SettingsChanged();
    }
}

void Interactable::OnEnable() {
    if (PlayerEventHandler* p = player_.Get()) p->RegisterInteractable(*this);
}

void Interactable::OnDisable() {
    if (PlayerEventHandler* p = player_.Get()) p->UnregisterInteractable(*this);
}

bool Interactable::TryInteract(PlayerEventHandler*) {
    // False tells the interactor that nothing happened, so it leaves the crosshair and the prompt
    // alone.
    return false;
}

bool Interactable::IsRecipient(const std::string& tag) const {
    return std::find(recipientTags.begin(), recipientTags.end(), tag) != recipientTags.end();
}

void Interactable::OnTriggerEnter(Collider& other) {
    if (interactType == InteractType::Normal) return;
    // The tag is read from the collider's own object, but the handler from the root of its
    // hierarchy, so an untagged part of a tagged player does not count.
    if (!IsRecipient(other.gameObject().tag())) return;
    if (auto* handler = other.transform().root().gameObject().GetComponent<PlayerEventHandler>())
        TryInteract(handler);
}

void Interactable::SetPlayer(PlayerEventHandler* p) {
    // Set this before enabling: OnEnable and OnDisable both read player_, so a change in between
    // would send the unregistration to the new player.
    player_ = p;
}

PlayerEventHandler* Interactable::player() const {
    return player_.Get();
}

} // namespace gloam
