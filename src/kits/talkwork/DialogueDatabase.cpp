// Reading Talkwork's conversation database files, with errors that name the file and the
// JSON pointer of the offending value.
#include "kits/talkwork/DialogueDatabase.h"

#include "host/FileText.h"
#include "host/JsonText.h"
#include "host/Suggest.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

namespace gloam::talkwork {
namespace {

using nlohmann::json;

// Escapes a key for use in a JSON pointer, where "/" separates the parts and "~" starts an escape:
// "a/b~c" becomes "a~1b~0c". Without it a key holding a slash would read as two levels.
std::string PointerPart(std::string_view key) {
    std::string part;
    for (char c : key) {
        if (c == '~')
            part += "~0";
        else if (c == '/')
            part += "~1";
        else
            part += c;
    }
    return part;
}

std::string Join(std::initializer_list<std::string_view> words) {
    std::string text;
    for (std::string_view word : words) {
        if (!text.empty()) text += ", ";
        text += word;
    }
    return text;
}

// Gives none for null, lists and objects, which Value turns into an error.
std::optional<LuaValue> ToValue(const json& value) {
    if (value.is_boolean()) return LuaValue(value.get<bool>());
    // Must come before the signed test, because nlohmann's is_number_integer is also true for
    // unsigned numbers and the range check would be passed by.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return LuaValue(static_cast<std::int64_t>(u));
        // Too large for a signed 64-bit integer: 9223372036854775807 stays an integer,
        // 9223372036854775808 becomes a double and may lose low digits on larger values.
        return LuaValue(static_cast<double>(u));
    }
    if (value.is_number_integer()) return LuaValue(value.get<std::int64_t>());
    if (value.is_number_float()) return LuaValue(value.get<double>());
    if (value.is_string()) return LuaValue(value.get<std::string>());
    return std::nullopt;
}

// nlohmann's messages start "[json.exception.parse_error.101] parse error at line 3, ...".
std::string ParseMessage(std::string_view what) {
    const std::size_t at = what.find("at line ");
    if (at != std::string_view::npos) return std::string(what.substr(at + 3));
    // A message without a position loses just its bracketed prefix; one without that prefix is
    // kept whole.
    const std::size_t close = what.find("] ");
    return std::string(close != std::string_view::npos ? what.substr(close + 2) : what);
}

// Deepest nesting of lists and objects read; copying a conversation recurses once per level,
// so a deeper file would overflow the stack.
constexpr std::size_t kMaxDepth = 256;

// Reads one file section by section and collects errors instead of stopping at the first, so a
// writer sees them together. A faulty entry is left out of the database being built, but its error
// stays in the list, and ParseDialogueDatabase hands out a database only when that list is empty.
class Reader {
public:
    explicit Reader(std::string_view fileName) : file(fileName) {}

    std::vector<std::string> errors;
    std::vector<DatabaseProblem> problems;

    // Adds to both lists, so they stay parallel: `errors` has the finished line, such as "db.json:
    // /actors/2/name: expected a non-empty text", and `problems` the same in parts. An empty
    // pointer means the whole file and is left out of the line.
    void Error(const std::string& pointer, const std::string& message) {
        errors.push_back(file + ": " + (pointer.empty() ? "" : pointer + ": ") + message);
        problems.push_back({file, pointer, message});
    }

    // Goes on after an unknown key so that each one is reported, with the allowed keys and a
    // suggestion for a likely misspelling.
    bool CheckKeys(const json& entry, const std::string& pointer,
                   std::initializer_list<std::string_view> allowed) {
        bool ok = true;
        for (const auto& [key, value] : entry.items()) {
            bool known = false;
            for (std::string_view name : allowed)
                known = known || key == name;
            if (!known) {
                Error(pointer + "/" + PointerPart(key),
                      "unknown key (expected " + Join(allowed) + ")" +
                          DidYouMean(key, {allowed.begin(), allowed.end()}));
                ok = false;
            }
        }
        return ok;
    }

    std::optional<std::string> Name(const json& entry, const std::string& pointer) {
        const auto it = entry.find("name");
        if (it == entry.end()) {
            Error(pointer, "missing \"name\"");
            return std::nullopt;
        }
        // The type test has to come first: get_ref throws when the value is not a text.
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            Error(pointer + "/name", "expected a non-empty text");
            return std::nullopt;
        }
        return it->get<std::string>();
    }

    // Remembers where each name was first defined; false (with an error) for a repeat.
    bool Unique(std::map<std::string, std::string>& seen, const std::string& name,
                const std::string& pointer, std::string_view kind) {
        // emplace leaves an existing entry as it was, so on a repeat `it->second` is still the
        // pointer of the first definition. The caller owns `seen`, which makes names unique within
        // one section only: an actor and a quest may share a name.
        const auto [it, inserted] = seen.emplace(name, pointer);
        if (!inserted)
            Error(pointer + "/name",
                  std::string(kind) + " \"" + name + "\" is already defined at " + it->second);
        return inserted;
    }

    std::optional<LuaValue> Value(const json& value, const std::string& pointer) {
        std::optional<LuaValue> converted = ToValue(value);
        if (!converted) Error(pointer, "expected a bool, number or text");
        return converted;
    }

    // Only ever sets `ok` to false, so a failure the caller found earlier is kept. A bad field is
    // reported and skipped while the others are still read. An entry without "fields" is fine and
    // gives an empty map.
    FieldMap Fields(const json& entry, const std::string& pointer,
                    std::initializer_list<std::string_view> reserved, bool& ok) {
        FieldMap fields;
        const auto it = entry.find("fields");
        if (it == entry.end()) return fields;
        if (!it->is_object()) {
            Error(pointer + "/fields", "expected an object of field names and values");
            ok = false;
            return fields;
        }
        for (const auto& [key, value] : it->items()) {
            const std::string fieldPointer = pointer + "/fields/" + PointerPart(key);
            bool isReserved = false;
            for (std::string_view name : reserved)
                isReserved = isReserved || key == name;
            if (isReserved) {
                // The callers reserve just "Name" and "State", so a reserved key other than "Name"
                // comes from "state".
                Error(fieldPointer,
                      "reserved field name; it is set from \"" +
                          (key == "Name" ? std::string("name") : std::string("state")) + "\"");
                ok = false;
                continue;
            }
            if (std::optional<LuaValue> v = Value(value, fieldPointer))
                fields.emplace(key, std::move(*v));
            else
                ok = false;
        }
        return fields;
    }

    // Null means there is nothing to read, either because the key is absent, which is no error, or
    // because its value is not an array, which is reported. The result points into `root` and must
    // not outlive it.
    const json* Array(const json& root, std::string_view key) {
        const auto it = root.find(std::string(key));
        if (it == root.end()) return nullptr;
        if (!it->is_array()) {
            Error("/" + std::string(key), "expected an array");
            return nullptr;
        }
        return &*it;
    }

    // Each entry of the array `key` that is an object, with its pointer ("/key/N"); any other
    // entry is an error saying what the object holds (`holds`; empty: just an object).
    template <typename Read>
    void EachObject(const json& root, std::string_view key, std::string_view holds, Read&& read) {
        const json* entries = Array(root, key);
        if (!entries) return;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            // The index is the position in the file and counts faulty entries too, so "/actors/2"
            // is the third one written even when an earlier one was rejected.
            const std::string pointer = "/" + std::string(key) + "/" + std::to_string(i);
            if ((*entries)[i].is_object())
                read((*entries)[i], pointer);
            else
                Error(pointer, holds.empty() ? std::string("expected an object")
                                             : "expected an object with " + std::string(holds));
        }
    }

    // The file's JSON object; none (with an error) when it is too deep, not JSON or no object.
    std::optional<json> Root(std::string_view text) {
        // Measured on the raw text, before parsing, so a file that is too deep never becomes a
        // json value that later steps would copy.
        if (JsonNestingDepth(text) > kMaxDepth) {
            Error("",
                  "lists and objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
            return std::nullopt;
        }
        json root;
        try {
            root = json::parse(text.begin(), text.end());
        } catch (const json::exception& e) {
            Error("", ParseMessage(e.what()));
            return std::nullopt;
        } catch (const std::exception& e) {
            // Catches what is not a nlohmann error, such as running out of memory, so that it too
            // ends as a message about this file.
            Error("", std::string("cannot be read: ") + e.what());
            return std::nullopt;
        }
        // Valid JSON may still be a list or a bare number; the section readers look up keys and
        // need an object.
        if (!root.is_object()) {
            Error("", "expected an object with name, actors, quests, variables and "
                      "conversations");
            return std::nullopt;
        }
        return root;
    }

    // "languages": the codes the conversations are written in.
    void Languages(const json& root, DialogueDatabase& db) {
        // The codes keep the order of the file, and repeats are kept as well. A bad code is
        // reported by its index and the rest are still read.
        if (const json* languages = Array(root, "languages")) {
            for (std::size_t i = 0; i < languages->size(); ++i) {
                const json& code = (*languages)[i];
                if (!code.is_string() || code.get_ref<const std::string&>().empty())
                    Error("/languages/" + std::to_string(i),
                          "expected a language code such as \"en\"");
                else
                    db.languages.push_back(code.get<std::string>());
            }
        }
    }

    // "actors": each with a unique name, fields, the player flag and a portrait.
    void Actors(const json& root, DialogueDatabase& db) {
        std::map<std::string, std::string> seen;
        EachObject(root, "actors", "name and fields", [&](const json& entry, auto& pointer) {
            // The checks of an entry all run, whatever the earlier ones found, so one pass reports
            // a misspelt key, a missing name and a wrong portrait together.
            bool ok = CheckKeys(entry, pointer, {"name", "fields", "isPlayer", "portrait"});
            std::optional<std::string> name = Name(entry, pointer);
            FieldMap fields = Fields(entry, pointer, {"Name"}, ok);
            ActorEntry actor;
            if (const auto it = entry.find("isPlayer"); it != entry.end()) {
                if (it->is_boolean()) {
                    actor.isPlayer = it->get<bool>();
                } else {
                    Error(pointer + "/isPlayer", "expected true or false");
                    ok = false;
                }
            }
            if (const auto it = entry.find("portrait"); it != entry.end()) {
                if (it->is_string()) {
                    actor.portrait = it->get<std::string>();
                } else {
                    Error(pointer + "/portrait", "expected a texture name from game.json");
                    ok = false;
                }
            }
            // Unique comes last because it records the name: an entry that failed another check
            // does not claim it. If the first "Ann" has a bad portrait, a second "Ann" is not
            // reported as a repeat. The name is moved out only after Unique has copied it.
            if (ok && name && Unique(seen, *name, pointer, "actor")) {
                actor.name = std::move(*name);
                actor.fields = std::move(fields);
                db.actors.push_back(std::move(actor));
            }
        });
    }

    // "quests": each with a unique name, a known state and fields.
    void Quests(const json& root, DialogueDatabase& db) {
        std::map<std::string, std::string> seen;
        EachObject(root, "quests", "name, state and fields", [&](const json& entry, auto& pointer) {
            bool ok = CheckKeys(entry, pointer, {"name", "state", "fields"});
            std::optional<std::string> name = Name(entry, pointer);
            QuestEntry quest;
            if (const auto it = entry.find("state"); it != entry.end()) {
                // Without a "state" the quest keeps the default of QuestEntry; a state that is
                // present must match one of QuestStates exactly.
                if (!it->is_string() || !IsQuestState(it->get_ref<const std::string&>())) {
                    std::string states;
                    for (const std::string& s : QuestStates())
                        states += (states.empty() ? "" : ", ") + s;
                    Error(pointer + "/state", "expected a quest state (" + states + ")");
                    ok = false;
                } else {
                    quest.state = it->get<std::string>();
                }
            }
            // "State" is reserved here besides "Name", so the state cannot be given a second,
            // conflicting value among the fields.
            quest.fields = Fields(entry, pointer, {"Name", "State"}, ok);
            if (ok && name && Unique(seen, *name, pointer, "quest")) {
                quest.name = std::move(*name);
                db.quests.push_back(std::move(quest));
            }
        });
    }

    // "variables": each with a unique name and a value.
    void Variables(const json& root, DialogueDatabase& db) {
        std::map<std::string, std::string> seen;
        EachObject(root, "variables", "name and value", [&](const json& entry, auto& pointer) {
            bool ok = CheckKeys(entry, pointer, {"name", "value"});
            std::optional<std::string> name = Name(entry, pointer);
            std::optional<LuaValue> value;
            if (const auto it = entry.find("value"); it == entry.end()) {
                Error(pointer, "missing \"value\"");
                ok = false;
            } else {
                value = Value(*it, pointer + "/value");
                // From here `ok` implies that a value exists, which is what allows it to be
                // dereferenced when the variable is added.
                ok = ok && value.has_value();
            }
            if (ok && name && Unique(seen, *name, pointer, "variable"))
                db.variables.push_back({std::move(*name), std::move(*value)});
        });
    }

    // "conversations": kept as written, for the conversation loader.
    void Conversations(const json& root, DialogueDatabase& db) {
        EachObject(root, "conversations", "", [&](const json& entry, auto&) {
            // Each conversation is copied into its own shared, constant json value, because the
            // parsed root is gone once ParseDialogueDatabase returns.
            db.conversations.push_back(std::make_shared<const json>(entry));
        });
    }

private:
    std::string file;
};

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Its order is the one shown in the error about an unknown state.
const std::vector<std::string>& QuestStates() {
    static const std::vector<std::string> states = {"unassigned", "active", "success", "failure",
                                                    "abandoned"};
    return states;
}

// The comparison is exact, including case: "active" is a state, "Active" is not.
bool IsQuestState(std::string_view state) {
    for (const std::string& known : QuestStates())
        if (known == state) return true;
    return false;
}

std::string DatabaseLoadResult::ErrorText() const {
    std::string text;
    for (const std::string& error : errors) {
        // The line break goes between messages, so the text does not end with one, and without
        // errors it is empty.
        if (!text.empty()) text += '\n';
        text += error;
    }
    return text;
}

DatabaseLoadResult ParseDialogueDatabase(std::string_view text, std::string_view fileName) {
    DatabaseLoadResult result;
    Reader reader(fileName);
    if (std::optional<json> root = reader.Root(text)) {
        DialogueDatabase db;
        // The result can be ignored, since an unknown key is already in the error list and that
        // alone withholds the database.
        reader.CheckKeys(*root, "",
                         {"name", "actors", "quests", "variables", "conversations", "languages",
                          "emphasisSettings"});
        reader.Languages(*root, db);
        // Only checked to be an array here; its entries are copied as they are written.
        if (const json* emphases = reader.Array(*root, "emphasisSettings"))
            db.emphasisSettings = std::make_shared<const json>(*emphases);
        if (std::optional<std::string> name = reader.Name(*root, "")) db.name = std::move(*name);
        reader.Actors(*root, db);
        reader.Quests(*root, db);
        reader.Variables(*root, db);
        reader.Conversations(*root, db);
        // One error in any section is enough to leave `database` unset, so a caller never gets a
        // partly read one. This test has to stay ahead of the move of the error list below.
        if (reader.errors.empty()) result.database = std::move(db);
    }
    result.errors = std::move(reader.errors);
    result.problems = std::move(reader.problems);
    return result;
}

DatabaseLoadResult LoadDialogueDatabase(const std::string& gameFolder,
                                        std::string_view relativePath) {
    const std::filesystem::path gameDirectory(gameFolder);
    DatabaseLoadResult result;
    const std::string shown(relativePath);
    // Fills both lists the way Reader::Error does for a message about the whole file, then returns
    // a copy of the result, so each check can report and leave in one statement.
    const auto fail = [&](const std::string& message) {
        result.errors.push_back(shown + ": " + message);
        result.problems.push_back({shown, "", message});
        return result;
    };
    const std::filesystem::path relative(shown);
    // The root name is tested separately because on Windows "C:db.json" counts as relative
    // although it names a drive.
    bool inside = !relative.empty() && relative.is_relative() && !relative.has_root_name();
    // Whole path parts are compared, so "data/..notes.json" passes, while "data/../db.json" is
    // refused even though it would lead back into the folder.
    for (const auto& part : relative)
        inside = inside && part != "..";
    if (!inside) return fail("a database path must stay inside the game folder");
    const std::filesystem::path full = gameDirectory / relative;
    // With an error code these calls do not throw; when the state of the path cannot be found out,
    // exists gives false and the file is reported as not found.
    std::error_code ec;
    if (!std::filesystem::exists(full, ec))
        return fail("not found in the game folder " + gameDirectory.string());
    if (std::filesystem::is_directory(full, ec)) return fail("is a folder, not a database file");
    std::string text, why;
    // A file that cannot be read within the size limit fails with the reason left in `why`.
    if (!ReadWholeFile(full, kMaxContentFileBytes, text, why)) return fail(why);
    // The relative path is passed on as the file name, so parse errors name the file just as the
    // errors above do.
    return ParseDialogueDatabase(text, shown);
}

} // namespace gloam::talkwork
