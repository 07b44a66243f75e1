// The shooter kit's interactable base: something the player uses by aiming at it and pressing
// "Interact" (normal kind), or by walking into its trigger volume (trigger kinds).
#pragma once

#include "host/Physics.h"

#include <span>
#include <string>
#include <vector>

namespace gloam {

class PlayerEventHandler;

enum class InteractType { Normal, Trigger, CollisionTrigger };
std::span<const char* const> EnumNames(InteractType);

class Interactable : public Behaviour {
    GLOAM_COMPONENT(Interactable)
public:
    // The tag a plain interactable answers to when its scene lists none of its own.
    static constexpr const char* kDefaultRecipientTag = "Player";

    InteractType interactType = InteractType::Normal;
    std::vector<std::string> recipientTags;
    // How near the player's view hit must be; 0 leaves it to the interactor's own reach.
    float interactDistance = 0;
    const Asset* crosshair = nullptr; // texture shown while this is the current interactable
    std::string promptText = "";
    float promptDelay = 2; // seconds of looking at it before the prompt shows

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;

    // Virtual operations, in slot order.
    // Start-up: adds the default recipient tag; the trigger kinds turn the collider on this
    // object into a trigger.
    void Start() override;
    // Register with (and leave) the player event handler, when this interactable has a player.
    void OnEnable() override;
    void OnDisable() override;
    // Called by the interactor (normal kind) or the trigger entry; true when the interaction
    // took place. The base takes part in nothing.
    virtual bool TryInteract(PlayerEventHandler* player);
    // Trigger kinds: a recipient whose hierarchy root has a player event handler interacts.
    void OnTriggerEnter(Collider& other) override;
    // Called by the player event handler when this stops being its current interactable.
    virtual void FinishInteraction() {}

    // The first collider on this object: what the view ray and the triggers meet.
    Collider* collider() const { return GetComponent<Collider>(); }
    bool IsRecipient(const std::string& tag) const;

    // The player this interactable belongs to, if any; it registers with that player's event
    // handler while enabled. Takes effect at the next enable.
    void SetPlayer(PlayerEventHandler* p);
    PlayerEventHandler* player() const;

protected:
    Ref<PlayerEventHandler> player_;
};

} // namespace gloam
