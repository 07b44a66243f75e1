// What a conversation is at each step, apart from timing and presentation: the line of the
// current entry as a subtitle, and where its links lead (the next line of a character, or
// the player's responses). The runner in the game and `gloam talk` both walk it.
#pragma once

#include "host/Object.h"
#include "host/Value.h"
#include "kits/talkwork/Conversation.h"
#include "kits/talkwork/FormattedText.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace gloam::talkwork {

class VariableStore;

struct CharacterInfo {
    std::string name;
    bool isPlayer = false;           // character type player rather than NPC
    Ref<Transform> transform;        // the speaker in the scene; may be absent
    const Asset* portrait = nullptr; // texture; none when the actor has no portrait
    bool IsPlayer() const { return isPlayer; }
};

// One line, as the kit hands it to a conversation UI.
struct Subtitle {
    CharacterInfo speakerInfo;
    CharacterInfo listenerInfo;
    FormattedText formattedText;
    const DialogueEntry* dialogueEntry = nullptr;
};

struct Response {
    FormattedText formattedText; // the menu text, else the dialogue text
    const DialogueEntry* destinationEntry = nullptr;
    bool enabled = true;
};

struct ConversationState {
    Subtitle subtitle;
    bool hasLine = false; // false for an entry without text (the start entry, a junction)
    std::vector<Response> npcResponses; // the first is the line that follows
    std::vector<Response> pcResponses;  // the response menu
    bool IsEnd() const { return npcResponses.empty() && pcResponses.empty(); }
};

class ConversationModel {
public:
    // Gives the character information of an actor of the database by name.
    using ActorResolver = std::function<CharacterInfo(const std::string& actor)>;

    ConversationModel(const ConversationDatabase& database, const Conversation& conversation,
                      VariableStore* store, std::string language, ActorResolver resolver);

    // The start entry, reached: its script runs.
    ConversationState Start() { return Reach(*conversation_.StartEntry()); }
    // Runs the entry's script, builds its line and follows its links.
    ConversationState Reach(const DialogueEntry& entry);
    // A condition of the entry, true when empty; one that fails to run counts as false.
    bool ConditionHolds(const DialogueEntry& entry);
    FormattedText Format(const std::string& raw) const;

    const Conversation& conversation() const { return conversation_; }
    const std::string& language() const { return language_; }
    void SetLanguage(std::string language) { language_ = std::move(language); }

private:
    std::string Text(const LocalizedText& text) const;
    bool IsPlayerActor(const std::string& actor) const;
    // "entry 4 of conversation \"Talk\"", for messages.
    std::string Where(const DialogueEntry& entry) const;

    const ConversationDatabase& database_;
    const Conversation& conversation_;
    VariableStore* store_;
    std::string language_;
    ActorResolver resolver_;
};

// The response list as the argument of the "OnConversationResponseMenu" message: for each
// response a list of its conversation id, entry id and text; read back against the database.
Value ResponsesToValue(std::span<const Response> responses);
std::vector<Response> ResponsesFromValue(const Value& value, const ConversationDatabase& database);

} // namespace gloam::talkwork
