// Talkwork's conversation database file: actors, quests and variables with their initial
// values, and the conversations, read from JSON in the game folder.
#pragma once

#include "kits/talkwork/LuaValue.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::talkwork {

using FieldMap = std::map<std::string, LuaValue, std::less<>>;

struct ActorEntry {
    std::string name;
    FieldMap fields;       // never "Name": the store sets it from name
    bool isPlayer = false; // of character type player rather than NPC
    std::string portrait;  // texture asset name; empty: none
};

struct QuestEntry {
    std::string name;
    std::string state = "unassigned"; // one of QuestStates()
    FieldMap fields;                  // never "Name" or "State"
};

struct VariableEntry {
    std::string name;
    LuaValue value; // never nil
};

struct DialogueDatabase {
    std::string name;
    std::vector<ActorEntry> actors;
    std::vector<QuestEntry> quests;
    std::vector<VariableEntry> variables;
    // The languages the conversations are written in; the first is the default one that a
    // line falls back to. Empty: "en" only.
    std::vector<std::string> languages;
    // The emphasis styles [em1]..[em4] of the formatted-text parse, as written in the file;
    // null when it has none. The file's JSON is held by pointer, shared by copies of the
    // database, and kept out of this header, which components see through the kit.
    std::shared_ptr<const nlohmann::json> emphasisSettings;
    // Each conversation as written in the file, read by the conversation loader.
    std::vector<std::shared_ptr<const nlohmann::json>> conversations;
};

// The states a quest can be in: unassigned, active, success, failure, abandoned.
const std::vector<std::string>& QuestStates();
bool IsQuestState(std::string_view state);

// One problem of a database file, in parts, for checkers that report them their own way.
struct DatabaseProblem {
    std::string file;
    std::string pointer; // JSON pointer of the offending value; empty for the whole file
    std::string message;
};

struct DatabaseLoadResult {
    std::optional<DialogueDatabase> database; // absent when there is any error
    // Every problem found, each as "FILE: JSON-POINTER: what is wrong".
    std::vector<std::string> errors;
    // The same problems, in parts.
    std::vector<DatabaseProblem> problems;

    explicit operator bool() const { return database.has_value(); }
    // The errors, one per line.
    std::string ErrorText() const;
};

// Reads a database from the text of a file named `fileName` in messages.
DatabaseLoadResult ParseDialogueDatabase(std::string_view text, std::string_view fileName);

// Reads the database at `relativePath` (for example "dialogue/main.json") inside the game
// folder; a path that would leave the folder is refused. The folder is a plain string (a
// std::filesystem::path converts), so this header needs no <filesystem>.
DatabaseLoadResult LoadDialogueDatabase(const std::string& gameDirectory,
                                        std::string_view relativePath);

} // namespace gloam::talkwork
