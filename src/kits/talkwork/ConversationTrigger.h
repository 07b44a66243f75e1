// Starts a conversation of the database: when the player enters this object's trigger
// volume, when the player presses "Interact" inside it, when the scene starts, or through the
// named operation StartConversation (a control, an animation event, the input script).
#pragma once

#include "host/Physics.h"

#include <span>
#include <string>

namespace gloam::talkwork {

enum class ConversationTriggerEvent { OnTriggerEnter, OnUse, OnStart, None };
std::span<const char* const> EnumNames(ConversationTriggerEvent);

class ConversationTrigger : public Behaviour {
    GLOAM_COMPONENT(ConversationTrigger)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    std::string conversation; // its title in the database
    ConversationTriggerEvent trigger = ConversationTriggerEvent::OnUse;
    std::string playerTag = "Player"; // who sets off the trigger kinds
    Ref<Transform> actor;      // none: the player who set it off, else the object tagged playerTag
    Ref<Transform> conversant; // none: this object
    bool once = false;         // only the first start counts

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // Starts the conversation; false when it did not start (see the log).
    bool StartConversation();

private:
    bool Begin(Transform* player);
    GameObject* PlayerOf(Collider& other) const;

    Ref<Transform> playerInside_;
    bool begun_ = false;
};

} // namespace gloam::talkwork
