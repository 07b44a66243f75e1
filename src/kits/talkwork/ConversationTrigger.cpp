// Conversation triggers.
#include "kits/talkwork/ConversationTrigger.h"

#include "host/Requirements.h"
#include "host/World.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam::talkwork {

// The unnamed parameter only selects the overload. The names stand in the order of the
// enumerators, so OnUse, value 1, is names[1].
std::span<const char* const> EnumNames(ConversationTriggerEvent) {
    static const char* const names[] = {"OnTriggerEnter", "OnUse", "OnStart", "None"};
    return names;
}

void ConversationTrigger::Visit(SettingsVisitor& v) {
    v("conversation", conversation, {"title of the conversation in the dialogue database"});
    v("trigger", trigger,
      {"OnTriggerEnter: the player walks into this object's trigger; OnUse: the player uses it; "
       "OnStart: when the scene starts; None: only StartConversation"});
    v("playerTag", playerTag, {"tag of the player who sets the trigger off"});
    v("actor", actor, {"the conversation's actor; none: the player who set it off"});
    v("conversant", conversant, {"the conversation's conversant; none: this object"});
    v("once", once, {"only the first start counts"});
}

void ConversationTrigger::Require(Requirements& r) const {
    r.NotEmpty("conversation", conversation, "the trigger starts a conversation by its title");
    r.Known("conversation", "conversation", conversation, "a conversation of the database",
            "Talkwork: there is no conversation \"" + conversation +
                "\" in the database; check the title (gloam check lists them)");
    // The message is built only while checking; otherwise an empty text is passed.
    r.Known("playerTag", "tag", playerTag, "carried by an object",
            r.checking() ? r.Who() + ": no object of the game is tagged '" + playerTag + "'"
                         : std::string());
    // An empty tag is refused for OnTriggerEnter only; the other kinds pass this check with one.
    r.Value("playerTag", trigger != ConversationTriggerEvent::OnTriggerEnter || !playerTag.empty(),
            "empty", "set for OnTriggerEnter", "no object carries an empty tag");
}

const OpTable& ConversationTrigger::Ops() const {
    static const OpTable table{Bind("StartConversation", &ConversationTrigger::StartConversation)};
    return table;
}

void ConversationTrigger::Start() {
    // No player set this off, so Begin falls back to the actor setting and then to the tagged
    // object.
    if (trigger == ConversationTriggerEvent::OnStart) Begin(nullptr);
}

void ConversationTrigger::Update() {
    if (trigger != ConversationTriggerEvent::OnUse) return;
    // While a conversation runs, "Interact" passes its lines (the continue button's key).
    if (const TalkworkController* kit = TalkworkController::Find(world());
        kit && kit->isConversationActive())
        return;
    // The reference is read again each frame, and the button counts only while it still yields a
    // player.
    if (Transform* player = playerInside_.Get();
        player && world().input().GetButtonDown("Interact"))
        Begin(player);
}

// The root is tried before the collider's own object, and nothing between them is looked at. A
// collider on the hand of a tagged root gives the root; a tagged object under an untagged root
// gives that object.
GameObject* ConversationTrigger::PlayerOf(Collider& other) const {
    GameObject& root = other.transform().root().gameObject();
    if (root.CompareTag(playerTag)) return &root;
    if (other.gameObject().CompareTag(playerTag)) return &other.gameObject();
    return nullptr;
}

void ConversationTrigger::OnTriggerEnter(Collider& other) {
    GameObject* player = PlayerOf(other);
    if (!player) return;
    // Remembered for every trigger kind, though only OnUse reads it, in Update.
    playerInside_ = &player->transform();
    if (trigger == ConversationTriggerEvent::OnTriggerEnter) Begin(&player->transform());
}

void ConversationTrigger::OnTriggerExit(Collider& other) {
    // Only the remembered player clears the reference; another tagged object leaving does not.
    if (GameObject* player = PlayerOf(other); player && playerInside_.Get() == &player->transform())
        playerInside_ = nullptr;
}

bool ConversationTrigger::StartConversation() {
    return Begin(nullptr);
}

// The actor setting wins over the player passed in, and the tag search comes last; if that finds
// nothing too, the kit is given a null actor.
bool ConversationTrigger::Begin(Transform* player) {
    if (once && begun_) return false;
    TalkworkController* kit = TalkworkController::Require(*this);
    if (!kit) return false;
    Transform* who = actor.Get() ? actor.Get() : player;
    if (!who)
        if (GameObject* tagged = world().FindWithTag(playerTag)) who = &tagged->transform();
    Transform* with = conversant.Get() ? conversant.Get() : &transform();
    if (!kit->StartConversation(conversation, who, with)) return false;
    // Set only after the kit accepted the start, so with `once` a refused attempt does not use up
    // the single start.
    begun_ = true;
    return true;
}

} // namespace gloam::talkwork
