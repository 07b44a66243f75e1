// The variable store's tables in the sandbox, and its save text: written from the tables
// with sorted keys and exact numbers, applied in a fresh state that replaces the old one.
#include "kits/talkwork/VariableStore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <new>

namespace gloam::talkwork {
namespace {

// Registry slot of the table of host-side helpers the internals chunk returns.
const char kInternalsKey = 0;

constexpr char kSaveTextHeader[] = "-- Talkwork save text 1\n";

// Run once per state, with the quest states as its argument. Defines the helpers scripts
// call and returns the ones only the host calls. It reaches the store's tables with raw
// access, so metatables that scripts put on them cannot run code here.
constexpr char kInternals[] = R"lua(
local states = ...
local env = _ENV
local next, rawget, rawset, type, error, tostring = next, rawget, rawset, type, error, tostring

local questStates = {}
for i = 1, #states do questStates[states[i]] = true end

-- Initial values of every loaded database, first definition of a name winning.
local defaults = { Variable = {}, Actor = {}, Quest = {} }
local allKinds = { "Variable", "Actor", "Quest" }
local recordKinds = { "Actor", "Quest" }
local baseNames = { "Variable", "Actor", "Quest", "Relationship", "Status", "Persistent" }

local function base(name)
  local t = rawget(env, name)
  if type(t) ~= "table" then
    t = {}
    rawset(env, name, t)
  end
  return t
end

local function ensure()
  for i = 1, #baseNames do base(baseNames[i]) end
  rawset(env, "Item", rawget(env, "Quest"))
end

local function copy(record)
  local c = {}
  for k, v in next, record do c[k] = v end
  return c
end

-- Adds what `source` has and the store lacks: whole entries, and fields of records.
local function fill(source)
  local variables = base("Variable")
  for name, value in next, source.Variable do
    if rawget(variables, name) == nil then rawset(variables, name, value) end
  end
  for i = 1, #recordKinds do
    local live = base(recordKinds[i])
    for name, record in next, source[recordKinds[i]] do
      local current = rawget(live, name)
      if type(current) ~= "table" then
        rawset(live, name, copy(record))
      else
        for field, value in next, record do
          if rawget(current, field) == nil then rawset(current, field, value) end
        end
      end
    end
  end
end

local function addDatabase(db)
  local added = { Variable = {}, Actor = {}, Quest = {} }
  for i = 1, #allKinds do
    local kind = allKinds[i]
    local known, new = defaults[kind], added[kind]
    for name, value in next, db[kind] do
      if known[name] == nil then
        known[name] = value
        new[name] = value
      end
    end
  end
  ensure()
  fill(added)
end

local function dropStale()
  for i = 1, #recordKinds do
    local live, known = base(recordKinds[i]), defaults[recordKinds[i]]
    local stale = {}
    for name in next, live do
      if known[name] == nil then stale[#stale + 1] = name end
    end
    for j = 1, #stale do rawset(live, stale[j], nil) end
  end
end

-- Keeps links[a][b] only where both names are known and the value has the right type.
local function pruneLinks(links, isKnown, valueType)
  local drop = {}
  for a, row in next, links do
    if type(row) ~= "table" or not isKnown(a) then
      drop[#drop + 1] = a
    else
      local dropInRow = {}
      for b, value in next, row do
        if type(value) ~= valueType or not isKnown(b) then dropInRow[#dropInRow + 1] = b end
      end
      for j = 1, #dropInRow do rawset(row, dropInRow[j], nil) end
      if next(row) == nil then drop[#drop + 1] = a end
    end
  end
  for j = 1, #drop do rawset(links, drop[j], nil) end
end

local function afterApply(addNew)
  ensure()
  if addNew then fill(defaults) end
  dropStale()
  local actors, quests = base("Actor"), base("Quest")
  pruneLinks(base("Relationship"), function(name) return rawget(actors, name) ~= nil end, "number")
  pruneLinks(base("Status"), function(name)
    return rawget(actors, name) ~= nil or rawget(quests, name) ~= nil
  end, "string")
  ensure()
end

function env.SetQuestState(name, state)
  local quest = Quest[name]
  if type(quest) ~= "table" then error("SetQuestState: no quest named " .. tostring(name), 2) end
  if not questStates[state] then error("SetQuestState: unknown quest state " .. tostring(state), 2) end
  quest.State = state
end

function env.GetQuestState(name)
  local quest = Quest[name]
  if type(quest) == "table" then return quest.State end
  return nil
end

local function setLink(links, a, b, value)
  local row = links[a]
  if row == nil then
    row = {}
    links[a] = row
  end
  row[b] = value
end

function env.SetRelationship(a, b, value)
  if type(value) ~= "number" then error("SetRelationship: the value must be a number", 2) end
  setLink(Relationship, a, b, value)
end

function env.GetRelationship(a, b)
  local row = Relationship[a]
  return row and row[b] or 0
end

function env.SetStatus(a, b, status)
  if type(status) ~= "string" then error("SetStatus: the status must be a text", 2) end
  setLink(Status, a, b, status)
end

function env.GetStatus(a, b)
  local row = Status[a]
  return row and row[b] or ""
end

ensure()
return { ensure = ensure, addDatabase = addDatabase, afterApply = afterApply }
)lua";

// The tables a save text restores, in the order it lists them, and how deep each is saved:
// 1 keeps scalar entries, 2 also records of scalars.
struct SavedTableLayout {
    const char* name;
    int depth;
};
constexpr std::array<SavedTableLayout, 6> kSavedTables = {{{"Variable", 1},
                                                           {"Actor", 2},
                                                           {"Quest", 2},
                                                           {"Relationship", 2},
                                                           {"Status", 2},
                                                           {"Persistent", 1}}};

// --- Protected functions run through LuaSandbox::Call. They keep only plain data on their
// own frames; C++ work that may throw happens inside noexcept helpers.

template <class F> bool NoThrow(F&& work) noexcept {
    try {
        work();
        return true;
    } catch (...) {
        return false;
    }
}

void PushBaseTable(lua_State* L, const char* name) {
    LuaSandbox::PushEnvironment(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void PushValue(lua_State* L, const LuaValue& value) {
    if (const bool* b = std::get_if<bool>(&value.data))
        lua_pushboolean(L, *b ? 1 : 0);
    else if (const std::int64_t* i = std::get_if<std::int64_t>(&value.data))
        lua_pushinteger(L, static_cast<lua_Integer>(*i));
    else if (const double* d = std::get_if<double>(&value.data))
        lua_pushnumber(L, *d);
    else if (const std::string* s = std::get_if<std::string>(&value.data))
        lua_pushlstring(L, s->data(), s->size());
    else
        lua_pushnil(L);
}

void PushText(lua_State* L, std::string_view text) {
    lua_pushlstring(L, text.data(), text.size());
}

void PushFields(lua_State* L, const FieldMap& fields) {
    for (const auto& [field, value] : fields) {
        PushText(L, field);
        PushValue(L, value);
        lua_rawset(L, -3);
    }
}

// {Variable = {...}, Actor = {name = record}, Quest = {name = record}}
void PushDatabase(lua_State* L, const DialogueDatabase& db) {
    luaL_checkstack(L, 8, "database");
    lua_createtable(L, 0, 3);
    lua_createtable(L, 0, static_cast<int>(db.variables.size()));
    for (const VariableEntry& variable : db.variables) {
        PushText(L, variable.name);
        PushValue(L, variable.value);
        lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "Variable");
    lua_createtable(L, 0, static_cast<int>(db.actors.size()));
    for (const ActorEntry& actor : db.actors) {
        PushText(L, actor.name);
        lua_createtable(L, 0, static_cast<int>(actor.fields.size()) + 1);
        PushFields(L, actor.fields);
        PushText(L, actor.name);
        lua_setfield(L, -2, "Name");
        lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "Actor");
    lua_createtable(L, 0, static_cast<int>(db.quests.size()));
    for (const QuestEntry& quest : db.quests) {
        PushText(L, quest.name);
        lua_createtable(L, 0, static_cast<int>(quest.fields.size()) + 2);
        PushFields(L, quest.fields);
        PushText(L, quest.name);
        lua_setfield(L, -2, "Name");
        PushText(L, quest.state);
        lua_setfield(L, -2, "State");
        lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "Quest");
}

int InstallInternals(lua_State* L) {
    if (LuaSandbox::LoadText(L, kInternals, sizeof(kInternals) - 1, "=talkwork internals") !=
        LUA_OK)
        return lua_error(L);
    const std::vector<std::string>& states = QuestStates();
    lua_createtable(L, static_cast<int>(states.size()), 0);
    for (std::size_t i = 0; i < states.size(); ++i) {
        PushText(L, states[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_call(L, 1, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kInternalsKey);
    return 0;
}

struct InternalCall {
    const char* function;
    const DialogueDatabase* database = nullptr; // passed when set
    int flag = -1;                              // passed as a boolean when 0 or 1
};

int CallInternal(lua_State* L) {
    const auto* call = static_cast<const InternalCall*>(lua_touserdata(L, 1));
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalsKey);
    lua_getfield(L, -1, call->function);
    int arguments = 0;
    if (call->database != nullptr) {
        PushDatabase(L, *call->database);
        ++arguments;
    }
    if (call->flag >= 0) {
        lua_pushboolean(L, call->flag);
        ++arguments;
    }
    lua_call(L, arguments, 0);
    return 0;
}

// Reads the value at `index` as a scalar; other types read as nil.
bool ReadScalar(lua_State* L, int index, LuaValue& out) noexcept {
    return NoThrow([&] {
        switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            out = LuaValue(lua_toboolean(L, index) != 0);
            break;
        case LUA_TNUMBER:
            if (lua_isinteger(L, index))
                out = LuaValue(static_cast<std::int64_t>(lua_tointeger(L, index)));
            else
                out = LuaValue(static_cast<double>(lua_tonumber(L, index)));
            break;
        case LUA_TSTRING: {
            std::size_t size = 0;
            const char* text = lua_tolstring(L, index, &size); // already a string: no copy
            out = LuaValue(std::string(text, size));
            break;
        }
        default:
            out = LuaValue();
        }
    });
}

// One access to Table[key] or Table[key][field].
struct Access {
    const char* table;
    std::string_view key;
    std::string_view field;          // empty: the entry itself
    const LuaValue* value = nullptr; // set: write it; unset: read into result
    LuaValue result;
    bool found = false; // the table (and the record, for a field) exists
};

int DoAccess(lua_State* L) {
    auto* access = static_cast<Access*>(lua_touserdata(L, 1));
    PushBaseTable(L, access->table);
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    PushText(L, access->key);
    if (!access->field.empty()) {
        if (lua_rawget(L, -2) != LUA_TTABLE) return 0;
        PushText(L, access->field);
    }
    access->found = true;
    if (access->value != nullptr) {
        PushValue(L, *access->value);
        lua_rawset(L, -3);
        return 0;
    }
    lua_rawget(L, -2);
    if (!ReadScalar(L, -1, access->result)) return luaL_error(L, "not enough memory");
    return 0;
}

// One expression evaluated: "return " and the text, compiled as the scripts' own.
struct Evaluation {
    std::string source;
    std::string chunkName;
    LuaValue result;
};

int DoEvaluate(lua_State* L) {
    auto* evaluation = static_cast<Evaluation*>(lua_touserdata(L, 1));
    if (LuaSandbox::LoadText(L, evaluation->source.data(), evaluation->source.size(),
                             evaluation->chunkName.c_str()) != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, 1);
    if (!ReadScalar(L, -1, evaluation->result)) return luaL_error(L, "not enough memory");
    return 0;
}

// --- Save text collection: a copy of the saved tables, sorted and printed outside Lua.

using SavedKey = std::variant<std::int64_t, double, std::string>;

struct SavedEntry {
    SavedKey key;
    LuaValue value;
    bool isTable = false;
    std::vector<SavedEntry> children;
};

struct Collection {
    std::array<std::vector<SavedEntry>, kSavedTables.size()> tables;
};

enum class ReadResult { Skip, Scalar, Table, NoMemory };

// Reads the pair lua_next left at the top (key at -2, value at -1). Keys other than texts
// and numbers, and values other than scalars (and records, when descending), are not saved.
ReadResult ReadEntry(lua_State* L, bool descend, std::vector<SavedEntry>& out) noexcept {
    ReadResult result = ReadResult::Skip;
    const bool ok = NoThrow([&] {
        SavedKey key;
        if (lua_type(L, -2) == LUA_TSTRING) {
            std::size_t size = 0;
            const char* text = lua_tolstring(L, -2, &size);
            key = std::string(text, size);
        } else if (lua_type(L, -2) == LUA_TNUMBER) {
            if (lua_isinteger(L, -2))
                key = static_cast<std::int64_t>(lua_tointeger(L, -2));
            else
                key = static_cast<double>(lua_tonumber(L, -2));
        } else {
            return;
        }
        const int type = lua_type(L, -1);
        if (type == LUA_TTABLE) {
            if (!descend) return;
            out.push_back({std::move(key), {}, true, {}});
            result = ReadResult::Table;
            return;
        }
        if (type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING) return;
        SavedEntry entry{std::move(key), {}, false, {}};
        if (!ReadScalar(L, -1, entry.value)) throw std::bad_alloc();
        out.push_back(std::move(entry));
        result = ReadResult::Scalar;
    });
    return ok ? result : ReadResult::NoMemory;
}

// Copies the table at the top into `out`, descending `depth - 1` levels into records.
bool CollectTable(lua_State* L, std::vector<SavedEntry>& out, int depth) {
    luaL_checkstack(L, 4, "save text");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const ReadResult read = ReadEntry(L, depth > 1, out);
        if (read == ReadResult::NoMemory) return false;
        if (read == ReadResult::Table && !CollectTable(L, out.back().children, depth - 1))
            return false;
        lua_pop(L, 1);
    }
    return true;
}

int CollectSaveData(lua_State* L) {
    auto* collection = static_cast<Collection*>(lua_touserdata(L, 1));
    for (std::size_t i = 0; i < kSavedTables.size(); ++i) {
        PushBaseTable(L, kSavedTables[i].name);
        if (lua_type(L, -1) == LUA_TTABLE &&
            !CollectTable(L, collection->tables[i], kSavedTables[i].depth))
            return luaL_error(L, "not enough memory to copy the saved tables");
        lua_pop(L, 1);
    }
    return 0;
}

// Numbers first, in numeric order, then texts in byte order.
bool KeyLess(const SavedKey& a, const SavedKey& b) {
    const bool aText = std::holds_alternative<std::string>(a);
    const bool bText = std::holds_alternative<std::string>(b);
    if (aText != bText) return bText;
    if (aText) return std::get<std::string>(a) < std::get<std::string>(b);
    const auto asLong = [](const SavedKey& k) {
        if (const auto* i = std::get_if<std::int64_t>(&k)) return static_cast<long double>(*i);
        return static_cast<long double>(std::get<double>(k));
    };
    if (a.index() == b.index() && std::holds_alternative<std::int64_t>(a))
        return std::get<std::int64_t>(a) < std::get<std::int64_t>(b);
    return asLong(a) < asLong(b);
}

// A Lua string literal that reads back as exactly `text`: quotes, backslashes and control
// bytes are escaped (decimal escapes always take three digits, so a following digit cannot
// join them); other bytes, UTF-8 included, are kept as they are.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void AppendInteger(std::string& out, std::int64_t value) {
    // The literal -9223372036854775808 would read as a float; a hex literal wraps instead.
    if (value == std::numeric_limits<std::int64_t>::min())
        out += "0x8000000000000000";
    else
        out += std::to_string(value);
}

// Shortest text that reads back as the same double, always read as a float by Lua.
void AppendFloat(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "(0/0)";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "(1/0)" : "(-1/0)";
        return;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    out += digits;
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void AppendKey(std::string& out, const SavedKey& key) {
    out += '[';
    if (const auto* i = std::get_if<std::int64_t>(&key))
        AppendInteger(out, *i);
    else if (const auto* d = std::get_if<double>(&key))
        AppendFloat(out, *d);
    else
        AppendQuoted(out, std::get<std::string>(key));
    out += "]=";
}

void AppendScalar(std::string& out, const LuaValue& value) {
    if (const bool* b = std::get_if<bool>(&value.data))
        out += *b ? "true" : "false";
    else if (const std::int64_t* i = std::get_if<std::int64_t>(&value.data))
        AppendInteger(out, *i);
    else if (const double* d = std::get_if<double>(&value.data))
        AppendFloat(out, *d);
    else if (const std::string* s = std::get_if<std::string>(&value.data))
        AppendQuoted(out, *s);
    else
        out += "nil";
}

void AppendEntries(std::string& out, std::vector<SavedEntry>& entries, bool onePerLine) {
    std::sort(entries.begin(), entries.end(),
              [](const SavedEntry& a, const SavedEntry& b) { return KeyLess(a.key, b.key); });
    for (SavedEntry& entry : entries) {
        AppendKey(out, entry.key);
        if (entry.isTable) {
            out += '{';
            AppendEntries(out, entry.children, false);
            out += '}';
        } else {
            AppendScalar(out, entry.value);
        }
        out += onePerLine ? ",\n" : ",";
    }
}

} // namespace

VariableStore::VariableStore(DialogueDatabase database, VariableStoreSettings storeSettings,
                             LogFunction logFunction)
    : settings(std::move(storeSettings)), log(std::move(logFunction)),
      defaultDatabase(std::move(database)) {
    std::string error;
    sandbox = BuildState(DatabasesFor(ResetOption::RevertToDefaultDatabase), error);
    if (!sandbox) Log("Talkwork: the variable store could not be set up: " + error);
}

VariableStore::~VariableStore() = default;

void VariableStore::SetLog(LogFunction logFunction) {
    log = std::move(logFunction);
}

void VariableStore::Log(const std::string& message) const {
    try {
        if (log)
            log(message);
        else
            std::cerr << message << '\n';
    } catch (...) {
    }
}

RunResult VariableStore::Call(lua_CFunction fn, void* context) const {
    if (!sandbox) return {false, "the variable store has no Lua state"};
    return sandbox->Call(fn, context);
}

std::vector<const DialogueDatabase*> VariableStore::DatabasesFor(ResetOption option) const {
    std::vector<const DialogueDatabase*> databases{&defaultDatabase};
    if (option == ResetOption::KeepLoadedDatabases)
        for (const DialogueDatabase& added : addedDatabases)
            databases.push_back(&added);
    return databases;
}

std::unique_ptr<LuaSandbox>
VariableStore::BuildState(const std::vector<const DialogueDatabase*>& databases,
                          std::string& error) {
    auto state = std::make_unique<LuaSandbox>(settings.sandbox);
    if (!state->IsOpen()) {
        error = state->OpenError();
        return nullptr;
    }
    state->SetMessageSink([this](std::string line) { Log("Talkwork: script " + line); });
    if (RunResult installed = state->Call(InstallInternals, nullptr); !installed) {
        error = installed.error;
        return nullptr;
    }
    for (const DialogueDatabase* database : databases) {
        InternalCall call{"addDatabase", database};
        if (RunResult added = state->Call(CallInternal, &call); !added) {
            error = "database \"" + database->name + "\" could not be loaded: " + added.error;
            return nullptr;
        }
    }
    return state;
}

void VariableStore::ResetDatabase(ResetOption option) {
    std::string error;
    std::unique_ptr<LuaSandbox> fresh = BuildState(DatabasesFor(option), error);
    if (!fresh) {
        Log("Talkwork: the database was not reset (the store is unchanged): " + error);
        return;
    }
    sandbox = std::move(fresh);
    if (option == ResetOption::RevertToDefaultDatabase) addedDatabases.clear();
}

bool VariableStore::AddDatabase(DialogueDatabase database) {
    for (const std::string& name : LoadedDatabaseNames()) {
        if (name == database.name) {
            Log("Talkwork: database \"" + database.name + "\" is already loaded");
            return false;
        }
    }
    InternalCall call{"addDatabase", &database};
    if (RunResult added = Call(CallInternal, &call); !added) {
        Log("Talkwork: database \"" + database.name + "\" could not be added: " + added.error);
        return false;
    }
    addedDatabases.push_back(std::move(database));
    return true;
}

std::vector<std::string> VariableStore::LoadedDatabaseNames() const {
    std::vector<std::string> names{defaultDatabase.name};
    for (const DialogueDatabase& added : addedDatabases)
        names.push_back(added.name);
    return names;
}

LuaValue VariableStore::GetVariable(std::string_view name) const {
    Access access{"Variable", name, {}};
    if (!Call(DoAccess, &access)) return {};
    return std::move(access.result);
}

bool VariableStore::SetVariable(std::string_view name, const LuaValue& value) {
    Access access{"Variable", name, {}, &value};
    RunResult result = Call(DoAccess, &access);
    if (!result) Log("Talkwork: variable \"" + std::string(name) + "\" not set: " + result.error);
    return result.ok && access.found;
}

std::string VariableStore::GetQuestState(std::string_view quest) const {
    Access access{"Quest", quest, "State"};
    if (!Call(DoAccess, &access)) return {};
    return access.result.AsText();
}

bool VariableStore::SetQuestState(std::string_view quest, std::string_view state) {
    if (!IsQuestState(state)) {
        Log("Talkwork: quest \"" + std::string(quest) + "\" not changed: unknown quest state \"" +
            std::string(state) + "\"");
        return false;
    }
    const LuaValue value{state};
    Access access{"Quest", quest, "State", &value};
    RunResult result = Call(DoAccess, &access);
    if (!result || !access.found) {
        Log("Talkwork: quest \"" + std::string(quest) +
            "\" not changed: " + (result ? std::string("there is no such quest") : result.error));
        return false;
    }
    return true;
}

bool VariableStore::SetPersistentData(std::string_view key, std::string_view text) {
    const LuaValue value{text};
    Access access{"Persistent", key, {}, &value};
    RunResult result = Call(DoAccess, &access);
    if (!result)
        Log("Talkwork: persistent data \"" + std::string(key) + "\" not set: " + result.error);
    return result.ok && access.found;
}

bool VariableStore::ClearPersistentData(std::string_view key) {
    const LuaValue nil;
    Access access{"Persistent", key, {}, &nil};
    RunResult result = Call(DoAccess, &access);
    if (!result)
        Log("Talkwork: persistent data \"" + std::string(key) + "\" not cleared: " + result.error);
    return result.ok && access.found;
}

std::optional<std::string> VariableStore::GetPersistentData(std::string_view key) const {
    Access access{"Persistent", key, {}};
    if (!Call(DoAccess, &access) || !access.result.IsText()) return std::nullopt;
    return access.result.AsText();
}

bool VariableStore::RunText(std::string_view text, bool fromOutside) {
    RunResult result{false, "the variable store has no Lua state"};
    if (sandbox)
        result = fromOutside ? sandbox->RunData(text, "save text") : sandbox->Run(text, "script");
    if (!result) Log("Talkwork: script error: " + result.error);
    // Scripts may have replaced the base tables with other values; give them tables again.
    InternalCall ensure{"ensure"};
    Call(CallInternal, &ensure);
    return result.ok;
}

bool VariableStore::RunTextAtomically(std::string_view text, bool fromOutside) {
    std::string before, error;
    if (!CollectText(before, error)) {
        Log("Talkwork: the script was not run: the store's tables could not be copied first: " +
            error);
        return false;
    }
    if (RunText(text, fromOutside)) return true;
    // Put the saved tables back in a new state: the failed one may also hold a tripped budget.
    std::unique_ptr<LuaSandbox> fresh =
        BuildState(DatabasesFor(ResetOption::KeepLoadedDatabases), error);
    if (fresh) {
        if (RunResult restored = fresh->Run(before, "tables before the script"); !restored) {
            error = restored.error;
            fresh.reset();
        }
    }
    if (fresh) {
        InternalCall ensure{"ensure"};
        if (RunResult ensured = fresh->Call(CallInternal, &ensure); !ensured) {
            error = ensured.error;
            fresh.reset();
        }
    }
    if (!fresh) {
        Log("Talkwork: the store could not be put back as it was before the failed script: " +
            error);
        return false;
    }
    sandbox = std::move(fresh);
    return false;
}

std::optional<LuaValue> VariableStore::VariableAfterText(std::string_view text,
                                                         std::string_view name) {
    std::string error;
    std::unique_ptr<LuaSandbox> scratch =
        BuildState(DatabasesFor(ResetOption::KeepLoadedDatabases), error);
    if (scratch) {
        if (RunResult ran = scratch->RunData(text, "save text"); !ran) {
            error = ran.error;
            scratch.reset();
        }
    }
    if (!scratch) {
        Log("Talkwork: the text could not be read: " + error);
        return std::nullopt;
    }
    Access access{"Variable", name, {}};
    if (RunResult read = scratch->Call(DoAccess, &access); !read) {
        Log("Talkwork: variable \"" + std::string(name) + "\" could not be read: " + read.error);
        return std::nullopt;
    }
    return std::move(access.result);
}

bool VariableStore::CollectText(std::string& text, std::string& error) const {
    Collection collection;
    if (RunResult collected = Call(CollectSaveData, &collection); !collected) {
        error = collected.error;
        return false;
    }
    text = kSaveTextHeader;
    for (std::size_t i = 0; i < kSavedTables.size(); ++i) {
        text += kSavedTables[i].name;
        text += "={\n";
        AppendEntries(text, collection.tables[i], true);
        text += "}\n";
    }
    return true;
}

std::string VariableStore::GetSaveText() {
    RunHooks(true);
    std::string text, error;
    if (!CollectText(text, error)) {
        Log("Talkwork: the save text could not be made: " + error);
        return {};
    }
    if (text.size() > settings.sandbox.maxTextSize)
        Log("Talkwork: the save text is " + std::to_string(text.size()) + " bytes, more than the " +
            std::to_string(settings.sandbox.maxTextSize) + " that applying accepts");
    return text;
}

bool VariableStore::ApplySaveText(std::string_view text, ResetOption option) {
    std::string error;
    std::unique_ptr<LuaSandbox> fresh = BuildState(DatabasesFor(option), error);
    if (fresh) {
        if (RunResult ran = fresh->RunData(text, "save text"); !ran) {
            error = ran.error;
            fresh.reset();
        }
    }
    if (fresh) {
        InternalCall finish{"afterApply", nullptr, settings.addNewDatabaseEntriesOnApply ? 1 : 0};
        if (RunResult finished = fresh->Call(CallInternal, &finish); !finished) {
            error = "the tables could not be completed: " + finished.error;
            fresh.reset();
        }
    }
    if (!fresh) {
        Log("Talkwork: the save text was not applied (the store is unchanged): " + error);
        return false;
    }
    sandbox = std::move(fresh);
    if (option == ResetOption::RevertToDefaultDatabase) addedDatabases.clear();
    RunHooks(false);
    return true;
}

VariableStore::HookId VariableStore::AddPersistentHooks(Hook record, Hook apply) {
    const HookId id = nextHookId++;
    hooks.emplace(id, std::make_pair(std::move(record), std::move(apply)));
    return id;
}

void VariableStore::RemovePersistentHooks(HookId id) {
    hooks.erase(id);
}

void VariableStore::RunHooks(bool record) {
    // A copy, so that hooks may add or remove hooks while they run.
    std::vector<Hook> toRun;
    for (const auto& [id, pair] : hooks) {
        const Hook& hook = record ? pair.first : pair.second;
        if (hook) toRun.push_back(hook);
    }
    for (const Hook& hook : toRun) {
        try {
            hook(*this);
        } catch (const std::exception& e) {
            Log(std::string("Talkwork: a persistent ") + (record ? "record" : "apply") +
                " hook failed: " + e.what());
        } catch (...) {
            Log(std::string("Talkwork: a persistent ") + (record ? "record" : "apply") +
                " hook failed");
        }
    }
}

std::optional<LuaValue> VariableStore::Evaluate(std::string_view expression,
                                                std::string_view chunkName) {
    Evaluation evaluation{"return " + std::string(expression), "=" + std::string(chunkName), {}};
    RunResult result = Call(DoEvaluate, &evaluation);
    if (!result) {
        Log("Talkwork: " + std::string(chunkName) + ": " + result.error);
        return std::nullopt;
    }
    return std::move(evaluation.result);
}

} // namespace gloam::talkwork
