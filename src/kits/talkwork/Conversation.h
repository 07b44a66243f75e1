// Talkwork's conversations as the runner reads them: actors with their character type and
// portrait, conversations of dialogue entries (text per language, Lua condition and script,
// custom fields, links in priority order), and the emphasis styles of the formatted-text parse.
#pragma once

#include "host/Math.h"
#include "kits/talkwork/DialogueDatabase.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::talkwork {

// A text in each language it is written in. A plain text in the file is the default
// language's text.
struct LocalizedText {
    std::map<std::string, std::string, std::less<>> byLanguage;

    bool empty() const { return byLanguage.empty(); }
    // The text in `language`, else in `defaultLanguage`, else empty.
    std::string Get(std::string_view language, std::string_view defaultLanguage) const;
    bool Has(std::string_view language) const { return byLanguage.contains(language); }
};

// Links of a higher priority are followed before any of a lower one.
enum class LinkPriority { Low, BelowNormal, Normal, AboveNormal, High };
std::span<const char* const> EnumNames(LinkPriority);

struct Link {
    int destination = 0; // entry id in the same conversation
    LinkPriority priority = LinkPriority::Normal;
};

struct Field {
    std::string title;
    std::string value;
};

struct DialogueEntry {
    int conversationId = 0;
    int id = 0;
    std::string title;
    std::string actor;      // who speaks the line
    std::string conversant; // whom it is spoken to
    LocalizedText dialogueText;
    LocalizedText menuText; // what a response menu shows; empty: the dialogue text
    std::string condition;  // Lua expression; empty: always true
    std::string script;     // Lua run when the entry is reached
    std::vector<Field> fields;
    std::vector<Link> links; // in the order written; the runner sorts by priority
    std::string pointer;     // JSON pointer in the database file, for messages

    // The value of the field titled `title`; none when the entry has no such field.
    std::optional<std::string> FieldValue(std::string_view fieldTitle) const;
};

struct Conversation {
    int id = 0;
    std::string title;
    std::string actor;      // usually the player
    std::string conversant; // the character the conversation is held with
    std::vector<DialogueEntry> entries;
    std::string pointer;

    const DialogueEntry* Entry(int entryId) const;
    // The entry with id 0, else the first one.
    const DialogueEntry* StartEntry() const;
};

struct EmphasisSetting {
    Color color{1, 1, 1, 1};
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct ActorInfo {
    std::string name;
    bool isPlayer = false;
    std::string portrait; // texture asset name; empty: none
};

// The conversation side of one database (the master database of the game).
struct ConversationDatabase {
    std::string file;
    std::vector<std::string> languages;            // never empty; the first is the default
    std::vector<EmphasisSetting> emphasisSettings; // four styles, [em1]..[em4]
    std::vector<ActorInfo> actors;
    std::vector<Conversation> conversations;

    const std::string& defaultLanguage() const { return languages.front(); }
    const Conversation* Find(std::string_view title) const;
    const Conversation* Find(int id) const;
    const ActorInfo* Actor(std::string_view name) const;
    const DialogueEntry* Entry(int conversationId, int entryId) const;
};

// Reads the conversations of a database whose file is `fileName`; what cannot be read is
// reported in `problems` and left out.
ConversationDatabase BuildConversations(const DialogueDatabase& database, std::string_view fileName,
                                        std::vector<DatabaseProblem>& problems);

// What a writer should hear about a conversation: links to entries that do not exist,
// entries that no link reaches, conditions and scripts that do not compile, actors missing
// from the database and texts missing in one of the listed languages.
std::vector<DatabaseProblem> CheckConversations(const ConversationDatabase& database);

// The compiler's message for a Lua text of the game's content, or none when it compiles.
// `expression`: the text is a condition, compiled as "return (text)".
std::optional<std::string> LuaCompileError(std::string_view text, bool expression);

} // namespace gloam::talkwork
