// Reading and checking the conversations of a Talkwork database.
#include "kits/talkwork/Conversation.h"

#include "host/Suggest.h"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

namespace gloam::talkwork {
namespace {

using nlohmann::json;

// Turns the JSON of a dialogue database into conversations and checks the result.
// BuildConversations goes through the data with ConversationReader, whose methods add mistakes to
// a shared problem list and carry on, so one pass can report many. CheckConversations then works
// on the built data, because links, actors and reachability can be judged once everything is read.
// Each problem carries a pointer to its place in the file. The lookups in between search in list
// order and return pointers into the database's own vectors, or null.
class ConversationReader {
public:
    ConversationReader(std::string_view fileName, std::vector<DatabaseProblem>& out)
        : file(fileName), problems(out) {}

    void Error(const std::string& pointer, const std::string& message) {
        problems.push_back({file, pointer, message});
    }

    // Reports unknown keys but removes nothing. The other readers look values up by name, so
    // without this a misspelt key would pass silently as a missing one.
    void Keys(const json& object, const std::string& pointer,
              std::initializer_list<std::string_view> allowed) {
        for (const auto& [key, value] : object.items()) {
            if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
            std::string list;
            for (std::string_view name : allowed)
                list += (list.empty() ? "" : ", ") + std::string(name);
            Error(pointer + "/" + key, "unknown key (expected " + list + ")" +
                                           DidYouMean(key, {allowed.begin(), allowed.end()}));
        }
    }

    // A missing key gives an empty text without a report; a value of another type gives an empty
    // text with one. A caller that must tell missing from empty tests contains() itself.
    std::string Text(const json& object, const char* key, const std::string& pointer) {
        const auto it = object.find(key);
        if (it == object.end()) return {};
        if (!it->is_string()) {
            Error(pointer + "/" + key, "expected a text");
            return {};
        }
        return it->get<std::string>();
    }

    // Gives no value for a missing id and for a bad one alike; the caller then numbers the item by
    // its position.
    std::optional<int> Id(const json& object, const std::string& pointer) {
        const auto it = object.find("id");
        if (it == object.end()) return std::nullopt;
        // The type is tested first because get throws on a text. The value is read as 64 bits and
        // held to at most 1,000,000,000, so it fits the int returned below.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
            it->get<std::int64_t>() > 1'000'000'000) {
            Error(pointer + "/id", "expected a whole number from 0");
            return std::nullopt;
        }
        return it->get<int>();
    }

    // A plain text counts as the default language: with "en" as default, "Hello" is stored under
    // "en". In an object each language stands alone, so one bad value is reported and the others
    // are kept.
    LocalizedText Localized(const json& object, const char* key, const std::string& pointer,
                            const std::string& defaultLanguage) {
        LocalizedText text;
        const auto it = object.find(key);
        if (it == object.end()) return text;
        if (it->is_string()) {
            text.byLanguage[defaultLanguage] = it->get<std::string>();
        } else if (it->is_object()) {
            for (const auto& [code, value] : it->items()) {
                if (value.is_string())
                    text.byLanguage[code] = value.get<std::string>();
                else
                    Error(pointer + "/" + key + "/" + code, "expected the text in that language");
            }
        } else {
            Error(pointer + "/" + key,
                  "expected a text, or an object of texts by language code ({\"en\": ...})");
        }
        return text;
    }

    std::vector<Field> Fields(const json& object, const std::string& pointer) {
        std::vector<Field> fields;
        const auto it = object.find("fields");
        if (it == object.end()) return fields;
        if (!it->is_object()) {
            Error(pointer + "/fields", "expected an object of field titles and texts");
            return fields;
        }
        // The json type sorts object keys, so fields come out in order of title, not of the file.
        // Numbers and booleans keep their JSON spelling: 3 becomes "3" and true becomes "true".
        for (const auto& [title, value] : it->items()) {
            if (value.is_string())
                fields.push_back({title, value.get<std::string>()});
            else if (value.is_number() || value.is_boolean())
                fields.push_back({title, value.dump()});
            else
                Error(pointer + "/fields/" + title, "expected a text");
        }
        return fields;
    }

    // A link is either a bare entry id such as 3 or an object such as {"to": 3, "priority":
    // "High"}. A faulty one is reported and left out. Whether the entry exists is left to
    // CheckConversations, as a link may lead to an entry further down the file.
    std::vector<Link> Links(const json& object, const std::string& pointer) {
        std::vector<Link> links;
        const auto it = object.find("links");
        if (it == object.end()) return links;
        if (!it->is_array()) {
            Error(pointer + "/links", "expected a list of entry ids");
            return links;
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& l = (*it)[i];
            const std::string at = pointer + "/links/" + std::to_string(i);
            Link link;
            const json* to = &l;
            if (l.is_object()) {
                Keys(l, at, {"to", "priority"});
                if (!l.contains("to")) {
                    Error(at, "missing \"to\": the id of the entry the link leads to");
                    continue;
                }
                to = &l["to"];
                if (l.contains("priority")) {
                    const json& p = l["priority"];
                    const auto names = EnumNames(LinkPriority{});
                    const auto found =
                        p.is_string() ? std::find(names.begin(), names.end(), p.get<std::string>())
                                      : names.end();
                    if (found == names.end()) {
                        Error(at + "/priority",
                              "expected Low, BelowNormal, Normal, AboveNormal or High");
                        continue;
                    }
                    // The position in the name list is the enum value: "AboveNormal" is found at
                    // index 3 and becomes the priority with value 3. The names must therefore stay
                    // in the order of the enum's values.
                    link.priority = static_cast<LinkPriority>(found - names.begin());
                }
            }
            if (!to->is_number_integer() || to->get<std::int64_t>() < 0 ||
                to->get<std::int64_t>() > 1'000'000'000) {
                Error(l.is_object() ? at + "/to" : at, "expected an entry id (a whole number)");
                continue;
            }
            link.destination = to->get<int>();
            links.push_back(link);
        }
        return links;
    }

    // Gives four settings whatever the input, so a missing list or an item that is no object
    // leaves default settings in place. Position picks the style: item 0 is [em1], item 3 is
    // [em4].
    std::vector<EmphasisSetting> Emphases(const json& list) {
        std::vector<EmphasisSetting> out(4);
        if (!list.is_array()) return out;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = "/emphasisSettings/" + std::to_string(i);
            if (i >= 4) {
                Error(at, "there are four emphasis styles, [em1] to [em4]");
                break;
            }
            const json& e = list[i];
            if (!e.is_object()) {
                Error(at, "expected an object with color, bold, italic and underline");
                continue;
            }
            Keys(e, at, {"color", "bold", "italic", "underline"});
            EmphasisSetting& s = out[i];
            if (const auto c = e.find("color"); c != e.end()) {
                // Three numbers leave alpha at 1, so [1, 0, 0] becomes opaque red. The items are
                // tested to be numbers because get throws on other types.
                if (c->is_array() && (c->size() == 3 || c->size() == 4) &&
                    std::all_of(c->begin(), c->end(),
                                [](const json& v) { return v.is_number(); })) {
                    s.color = {(*c)[0].get<float>(), (*c)[1].get<float>(), (*c)[2].get<float>(),
                               c->size() == 4 ? (*c)[3].get<float>() : 1.0f};
                } else {
                    Error(at + "/color", "expected [r, g, b] or [r, g, b, a]");
                }
            }
            for (auto [key, flag] : {std::pair{"bold", &s.bold}, std::pair{"italic", &s.italic},
                                     std::pair{"underline", &s.underline}}) {
                if (const auto f = e.find(key); f != e.end()) {
                    if (f->is_boolean())
                        *flag = f->get<bool>();
                    else
                        Error(at + "/" + key, "expected true or false");
                }
            }
        }
        return out;
    }

    std::string file;
    std::vector<DatabaseProblem>& problems;
};

struct LuaStateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

} // namespace

// Falls back when the language is absent, not when its text is empty: a language stored with ""
// gives "". With neither language present the result is empty.
std::string LocalizedText::Get(std::string_view language, std::string_view defaultLanguage) const {
    if (auto it = byLanguage.find(language); it != byLanguage.end()) return it->second;
    if (auto it = byLanguage.find(defaultLanguage); it != byLanguage.end()) return it->second;
    return {};
}

// The array is static because the returned span merely points at it. Links turns a position in
// this list into a priority.
std::span<const char* const> EnumNames(LinkPriority) {
    static const char* const names[] = {"Low", "BelowNormal", "Normal", "AboveNormal", "High"};
    return names;
}

std::optional<std::string> DialogueEntry::FieldValue(std::string_view fieldTitle) const {
    for (const Field& f : fields)
        if (f.title == fieldTitle) return f.value;
    return std::nullopt;
}

// Searches by id, not by position, since ids in the file need not follow the order of the entries.
// The pointer leads into entries, so a change to that vector can invalidate it.
const DialogueEntry* Conversation::Entry(int entryId) const {
    for (const DialogueEntry& e : entries)
        if (e.id == entryId) return &e;
    return nullptr;
}

// Prefers id 0 wherever it stands: entries with ids 5, 0, 7 start at 0, while 5 and 7 alone start
// at 5. A conversation without entries gives null.
const DialogueEntry* Conversation::StartEntry() const {
    if (const DialogueEntry* start = Entry(0)) return start;
    return entries.empty() ? nullptr : &entries.front();
}

const Conversation* ConversationDatabase::Find(std::string_view title) const {
    for (const Conversation& c : conversations)
        if (c.title == title) return &c;
    return nullptr;
}

const Conversation* ConversationDatabase::Find(int id) const {
    for (const Conversation& c : conversations)
        if (c.id == id) return &c;
    return nullptr;
}

const ActorInfo* ConversationDatabase::Actor(std::string_view name) const {
    for (const ActorInfo& a : actors)
        if (a.name == name) return &a;
    return nullptr;
}

const DialogueEntry* ConversationDatabase::Entry(int conversationId, int entryId) const {
    const Conversation* c = Find(conversationId);
    return c ? c->Entry(entryId) : nullptr;
}

// A conversation or entry that cannot be used is reported and left out, and reading goes on with
// the next. The caller gets a database either way and must look at problems to learn that parts of
// it are absent.
ConversationDatabase BuildConversations(const DialogueDatabase& database, std::string_view fileName,
                                        std::vector<DatabaseProblem>& problems) {
    ConversationReader reader(fileName, problems);
    ConversationDatabase out;
    out.file = std::string(fileName);
    // Falls back to "en", so the list of languages is never empty.
    out.languages =
        database.languages.empty() ? std::vector<std::string>{"en"} : database.languages;
    out.emphasisSettings =
        reader.Emphases(database.emphasisSettings ? *database.emphasisSettings : json());
    for (const ActorEntry& a : database.actors)
        out.actors.push_back({a.name, a.isPlayer, a.portrait});
    const std::string& language = out.defaultLanguage();

    std::set<int> conversationIds;
    std::set<std::string> titles;
    for (std::size_t i = 0; i < database.conversations.size(); ++i) {
        const json& c = *database.conversations[i];
        const std::string at = "/conversations/" + std::to_string(i);
        reader.Keys(c, at, {"id", "title", "description", "actor", "conversant", "entries"});
        Conversation conversation;
        // Keeps the position in the file, which stays right when earlier conversations are left
        // out and the index in out.conversations is lower.
        conversation.pointer = at;
        // Without an id the third conversation (i = 2) gets 3. That number can clash with one
        // written in the file, so it goes through the same duplicate check below.
        conversation.id = reader.Id(c, at).value_or(static_cast<int>(i) + 1);
        conversation.title = reader.Text(c, "title", at);
        conversation.actor = reader.Text(c, "actor", at);
        conversation.conversant = reader.Text(c, "conversant", at);
        if (conversation.title.empty()) {
            reader.Error(at, "a conversation needs a \"title\": the name it is started by");
            continue;
        }
        // The first conversation with a title wins. This runs before the id check, so one turned
        // away for its title does not use up its id.
        if (!titles.insert(conversation.title).second) {
            reader.Error(at + "/title", "conversation \"" + conversation.title +
                                            "\" is already defined; give each a title of its own");
            continue;
        }
        if (!conversationIds.insert(conversation.id).second) {
            reader.Error(at + "/id", "conversation id " + std::to_string(conversation.id) +
                                         " is already used by another conversation");
            continue;
        }
        const auto entries = c.find("entries");
        if (entries == c.end() || !entries->is_array() || entries->empty()) {
            reader.Error(at + "/entries", "expected a list of dialogue entries, the first being "
                                          "the start entry (id 0)");
            continue;
        }
        std::set<int> entryIds;
        for (std::size_t j = 0; j < entries->size(); ++j) {
            const json& e = (*entries)[j];
            const std::string ep = at + "/entries/" + std::to_string(j);
            if (!e.is_object()) {
                reader.Error(ep, "expected an object with id, actor, dialogueText and links");
                continue;
            }
            reader.Keys(e, ep,
                        {"id", "title", "actor", "conversant", "dialogueText", "menuText",
                         "condition", "script", "fields", "links"});
            DialogueEntry entry;
            entry.pointer = ep;
            entry.conversationId = conversation.id;
            // Positions count from 0 here, unlike those of conversations, so a first entry without
            // an id gets 0, the id StartEntry looks for.
            entry.id = reader.Id(e, ep).value_or(static_cast<int>(j));
            if (!entryIds.insert(entry.id).second) {
                reader.Error(ep + "/id", "entry id " + std::to_string(entry.id) +
                                             " is already used in this conversation");
                continue;
            }
            entry.title = reader.Text(e, "title", ep);
            // An entry without an actor is spoken by the conversation's conversant, and a missing
            // conversant becomes the other party. With actor "Player" and conversant "Guard", an
            // entry naming neither is Guard to Player, and one naming just the actor "Player" is
            // Player to Guard. A third speaker addresses Player.
            entry.actor =
                e.contains("actor") ? reader.Text(e, "actor", ep) : conversation.conversant;
            entry.conversant = e.contains("conversant") ? reader.Text(e, "conversant", ep)
                               : entry.actor == conversation.actor ? conversation.conversant
                                                                   : conversation.actor;
            entry.dialogueText = reader.Localized(e, "dialogueText", ep, language);
            entry.menuText = reader.Localized(e, "menuText", ep, language);
            entry.condition = reader.Text(e, "condition", ep);
            entry.script = reader.Text(e, "script", ep);
            entry.fields = reader.Fields(e, ep);
            entry.links = reader.Links(e, ep);
            conversation.entries.push_back(std::move(entry));
        }
        out.conversations.push_back(std::move(conversation));
    }
    return out;
}

std::optional<std::string> LuaCompileError(std::string_view text, bool expression) {
    // Compiling runs nothing; a bare state is enough.
    std::unique_ptr<lua_State, LuaStateCloser> L(luaL_newstate());
    if (!L) return "no memory for a Lua state";
    // The newline before the closing bracket keeps a trailing Lua comment, as in "x > 1 -- note",
    // from swallowing the bracket. Nothing adds a line in front, so line numbers match the text.
    const std::string source =
        expression ? "return (" + std::string(text) + "\n)" : std::string(text);
    // The "=" makes Lua use "text" as it stands for the chunk name in messages, and mode "t"
    // refuses precompiled chunks.
    if (luaL_loadbufferx(L.get(), source.data(), source.size(), "=text", "t") == LUA_OK)
        return std::nullopt;
    std::string message =
        lua_tostring(L.get(), -1) ? lua_tostring(L.get(), -1) : "does not compile";
    if (message.rfind("text:", 0) == 0) message = "line " + message.substr(5);
    return message;
}

std::vector<DatabaseProblem> CheckConversations(const ConversationDatabase& database) {
    std::vector<DatabaseProblem> problems;
    const auto add = [&](const std::string& pointer, const std::string& message) {
        problems.push_back({database.file, pointer, message});
    };
    const auto checkActor = [&](const std::string& name, const std::string& pointer) {
        if (!name.empty() && !database.Actor(name))
            add(pointer, "actor \"" + name +
                             "\" is not in the database's \"actors\"; add it there or correct "
                             "the name");
    };
    // A line without any text is passed over. With languages en and de, a text in en alone gives
    // one problem, for de.
    const auto checkLanguages = [&](const LocalizedText& text, const std::string& pointer) {
        if (text.empty()) return;
        for (const std::string& language : database.languages)
            if (!text.Has(language))
                add(pointer, "no text in \"" + language +
                                 "\", one of the database's languages; the line falls back to "
                                 "\"" +
                                 database.defaultLanguage() + "\"");
    };
    for (const Conversation& c : database.conversations) {
        checkActor(c.actor, c.pointer + "/actor");
        checkActor(c.conversant, c.pointer + "/conversant");
        // Walks the links from the start entry: reached holds the entries seen, open those whose
        // links are still to be followed. With links from 0 to 1 and back, and an entry 2 without
        // links to it, reached ends as {0, 1} and entry 2 is reported.
        std::set<int> reached;
        std::vector<int> open;
        if (const DialogueEntry* start = c.StartEntry()) {
            reached.insert(start->id);
            open.push_back(start->id);
        }
        while (!open.empty()) {
            const DialogueEntry* e = c.Entry(open.back());
            open.pop_back();
            // An entry goes into open just when insert first adds it to reached, so circular links
            // come to an end. Destinations that do not exist are kept out of open, so the lookup
            // above cannot give null.
            for (const Link& l : e->links)
                if (c.Entry(l.destination) && reached.insert(l.destination).second)
                    open.push_back(l.destination);
        }
        for (const DialogueEntry& e : c.entries) {
            // An entry turned away while reading is absent here too, so links to it are reported
            // as well.
            for (std::size_t i = 0; i < e.links.size(); ++i)
                if (!c.Entry(e.links[i].destination))
                    add(e.pointer + "/links/" + std::to_string(i),
                        "links to entry " + std::to_string(e.links[i].destination) +
                            ", which conversation \"" + c.title + "\" does not have");
            if (!reached.contains(e.id))
                add(e.pointer, "entry " + std::to_string(e.id) +
                                   " is reached by no link from the start entry");
            // An empty condition means there is none. It must not be compiled, since empty
            // brackets after return are an error in Lua.
            if (!e.condition.empty())
                if (auto error = LuaCompileError(e.condition, true))
                    add(e.pointer + "/condition", "the condition does not compile: " + *error);
            if (!e.script.empty())
                if (auto error = LuaCompileError(e.script, false))
                    add(e.pointer + "/script", "the script does not compile: " + *error);
            checkActor(e.actor, e.pointer + "/actor");
            checkActor(e.conversant, e.pointer + "/conversant");
            checkLanguages(e.dialogueText, e.pointer + "/dialogueText");
            checkLanguages(e.menuText, e.pointer + "/menuText");
        }
    }
    return problems;
}

} // namespace gloam::talkwork
