// The variable store's tables in the sandbox, and its save text: written from the tables
// with sorted keys and exact numbers, applied in a fresh state that replaces the old one.
#include "kits/talkwork/VariableStore.h"

#include "VariableStoreInternals.lua.h"
#include "kits/talkwork/LuaSandbox.h"
#include "kits/talkwork/SaveTextReader.h"
#include "kits/talkwork/SaveTextWorker.h"
#include "kits/talkwork/SaveTextWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

namespace gloam::talkwork {
namespace {

// Registry slot of the table of host-side helpers the internals chunk returns.
const char kInternalsKey = 0;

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
    if (LuaSandbox::LoadText(L, kVariableStoreInternalsLua, sizeof(kVariableStoreInternalsLua) - 1,
                             "=VariableStoreInternals.lua") != LUA_OK)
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

// --- Text from outside the game: run in a data environment of its own, whose base tables
// start as copies of the store's; what it leaves in them is then made plain data (nil,
// booleans, numbers, strings and tables of them, without metatables) and moved into the
// trusted environment. Nothing else of the text (its globals, functions, metatables) is
// reachable once the run is over.

// Tables nested deeper than this in a base table are not data a save keeps.
constexpr int kMaxNesting = 8;

bool IsBaseName(const char* name) {
    for (const SavedTableLayout& layout : kSavedTables)
        if (std::strcmp(layout.name, name) == 0) return true;
    return false;
}

bool IsPlainScalar(int type) {
    return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

bool IsPlainKey(int type) {
    return type == LUA_TNUMBER || type == LUA_TSTRING;
}

// Pushes a plain copy of the value at `index`: scalars as they are, tables entry by entry
// (shared and cyclic tables once each, through `memo`), anything else as nil.
void PushPlainCopy(lua_State* L, int index, int depth, int memo) {
    index = lua_absindex(L, index);
    const int type = lua_type(L, index);
    if (type != LUA_TTABLE || depth <= 0) {
        if (IsPlainScalar(type))
            lua_pushvalue(L, index);
        else
            lua_pushnil(L);
        return;
    }
    luaL_checkstack(L, 6, "copy");
    lua_pushvalue(L, index);
    if (lua_rawget(L, memo) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    const int copy = lua_gettop(L);
    lua_pushvalue(L, index);
    lua_pushvalue(L, copy);
    lua_rawset(L, memo);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (IsPlainKey(lua_type(L, -2))) {
            LuaSandbox::Charge(L, 1);
            lua_pushvalue(L, -2);
            PushPlainCopy(L, -2, depth - 1, memo);
            lua_rawset(L, copy);
        }
        lua_pop(L, 1);
    }
}

// __index of a data environment (upvalue 1: the trusted environment): a base table read
// before the text set it is copied from the store then, so that a text that only sets whole
// tables (as every save text does) copies nothing.
int LazyBaseTable(lua_State* L) {
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    const char* name = lua_tostring(L, 2);
    if (std::strcmp(name, "Item") == 0) {
        lua_pushliteral(L, "Quest");
        lua_gettable(L, 1);
        return 1;
    }
    if (!IsBaseName(name)) return 0;
    lua_newtable(L);
    const int memo = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    PushPlainCopy(L, -1, kMaxNesting, memo);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
}

// What a text's results would cost a save, counted as they are made plain.
struct ResultCost {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::uint64_t maxEntries;
    std::uint64_t maxBytes;
};

std::uint64_t SavedSize(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING ? lua_rawlen(L, index) + 2 : 8;
}

// Makes the table at the top plain data in place: no metatable, keys that are numbers or
// texts, values that are scalars or (above the depth) such tables; the rest is removed.
// Raises an error once the results cost more than a save may hold.
void MakePlain(lua_State* L, int depth, ResultCost& cost, int seen) {
    const int table = lua_gettop(L);
    const std::uint64_t entriesBefore = cost.entries;
    luaL_checkstack(L, 6, "save text results");
    lua_pushvalue(L, table);
    if (lua_rawget(L, seen) != LUA_TNIL) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, table);
    lua_pushboolean(L, 1);
    lua_rawset(L, seen);
    lua_pushnil(L);
    lua_setmetatable(L, table);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        const int valueType = lua_type(L, -1);
        const bool keep = IsPlainKey(lua_type(L, -2)) &&
                          (IsPlainScalar(valueType) || (valueType == LUA_TTABLE && depth > 1));
        if (!keep) {
            // Clearing a field while traversing is allowed; its key goes on the traversal.
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, table);
            continue;
        }
        ++cost.entries;
        cost.bytes += SavedSize(L, -2) + SavedSize(L, -1) + 4;
        if (cost.entries > cost.maxEntries)
            luaL_error(L, "its results hold more than %I entries, more than a save keeps",
                       static_cast<lua_Integer>(cost.maxEntries));
        if (cost.bytes > cost.maxBytes)
            luaL_error(L, "its results take more than %I bytes, more than a save text holds",
                       static_cast<lua_Integer>(cost.maxBytes));
        if (valueType == LUA_TTABLE) MakePlain(L, depth - 1, cost, seen);
        lua_pop(L, 1);
    }
    LuaSandbox::Charge(L, cost.entries - entriesBefore);
}

struct DataRun {
    const char* text;
    std::size_t size;
    const char* chunkName;
    ResultCost cost;
    unsigned touched = 0; // out: bit i set when the text set or read kSavedTables[i]
};

// Runs a text from outside the game (see above) against the trusted environment's tables.
int RunDataText(lua_State* L) {
    auto* run = static_cast<DataRun*>(lua_touserdata(L, 1));
    luaL_checkstack(L, 12, "save text");
    LuaSandbox::PushEnvironment(L);
    const int trusted = lua_gettop(L);
    LuaSandbox::PushDataEnvironment(L);
    const int data = lua_gettop(L);
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, trusted);
    lua_pushcclosure(L, LazyBaseTable, 1);
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, data);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kInternalsKey);
    lua_getfield(L, -1, "bindHelpers");
    lua_pushvalue(L, data);
    lua_call(L, 1, 0);
    lua_pop(L, 1);

    const int status = LuaSandbox::LoadText(L, run->text, run->size, run->chunkName, data);
    if (status != LUA_OK) return lua_error(L);
    lua_call(L, 0, 0);

    // Base tables the text set or read, made plain; the store's tables are untouched until
    // all of them are.
    lua_newtable(L);
    const int seen = lua_gettop(L);
    for (const SavedTableLayout& layout : kSavedTables) {
        lua_pushstring(L, layout.name);
        if (lua_rawget(L, data) == LUA_TTABLE) MakePlain(L, kMaxNesting, run->cost, seen);
        lua_pop(L, 1);
    }
    for (std::size_t i = 0; i < kSavedTables.size(); ++i) {
        const SavedTableLayout& layout = kSavedTables[i];
        lua_pushstring(L, layout.name);
        const int type = lua_rawget(L, data);
        if (type != LUA_TNIL) {
            run->touched |= 1u << i;
            if (type != LUA_TTABLE) {
                lua_pop(L, 1);
                lua_newtable(L);
            }
            lua_pushstring(L, layout.name);
            lua_insert(L, -2);
            lua_rawset(L, trusted);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pushliteral(L, "Item");
    lua_pushliteral(L, "Quest");
    lua_rawget(L, trusted);
    lua_rawset(L, trusted);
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

struct Collection {
    std::array<std::vector<SavedEntry>, kSavedTables.size()> tables;
    ResultCost cost;
    unsigned tablesWanted = ~0u; // bit i: kSavedTables[i]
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

// Copies the table at the top into `out`, descending `depth - 1` levels into records, and
// stops with an error once the copy holds more than a save text may.
bool CollectTable(lua_State* L, std::vector<SavedEntry>& out, int depth, ResultCost& cost) {
    luaL_checkstack(L, 4, "save text");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const ReadResult read = ReadEntry(L, depth > 1, out);
        if (read == ReadResult::NoMemory) return false;
        // The text's bytes are checked once it is made; the count keeps the copy (which
        // costs far more per entry than its text) from growing past what a save may hold.
        if (read != ReadResult::Skip && ++cost.entries > cost.maxEntries)
            luaL_error(L, "the store holds more than %I entries, more than a save keeps",
                       static_cast<lua_Integer>(cost.maxEntries));
        if (read == ReadResult::Table && !CollectTable(L, out.back().children, depth - 1, cost))
            return false;
        lua_pop(L, 1);
    }
    return true;
}

int CollectSaveData(lua_State* L) {
    auto* collection = static_cast<Collection*>(lua_touserdata(L, 1));
    for (std::size_t i = 0; i < kSavedTables.size(); ++i) {
        if ((collection->tablesWanted & (1u << i)) == 0) continue;
        PushBaseTable(L, kSavedTables[i].name);
        if (lua_type(L, -1) == LUA_TTABLE &&
            !CollectTable(L, collection->tables[i], kSavedTables[i].depth, collection->cost))
            return luaL_error(L, "not enough memory to copy the saved tables");
        lua_pop(L, 1);
    }
    return 0;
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

namespace {
// " (RunLuaAfterDelay on /Trigger)", the part of a message that names who ran a script.
std::string Named(std::string_view caller) {
    return caller.empty() ? std::string() : " (" + std::string(caller) + ")";
}
} // namespace

namespace {
// The save text of the tables of `state` that `wanted` names (bit i: kSavedTables[i]).
bool CollectTables(LuaSandbox& state, unsigned wanted, std::uint64_t maxEntries,
                   std::uint64_t maxBytes, std::string& text, std::string& error) {
    Collection collection;
    collection.cost.maxEntries = maxEntries;
    collection.cost.maxBytes = maxBytes;
    collection.tablesWanted = wanted;
    if (RunResult collected = state.Call(CollectSaveData, &collection); !collected) {
        error = collected.error;
        return false;
    }
    text = kSaveTextHeader;
    for (std::size_t i = 0; i < kSavedTables.size(); ++i) {
        if ((wanted & (1u << i)) == 0) continue;
        text += kSavedTables[i].name;
        text += "={\n";
        AppendEntries(text, collection.tables[i], true);
        text += "}\n";
    }
    return true;
}
} // namespace

RunResult VariableStore::RunDataIn(LuaSandbox& state, std::string_view text) const {
    if (text.size() > settings.sandbox.maxTextSize)
        return {false,
                "the text is " + std::to_string(text.size()) + " bytes, over the limit of " +
                    std::to_string(settings.sandbox.maxTextSize),
                Stop::None};
    const double seconds = settings.sandbox.secondsLimit;
    // Our own form is read as data: nothing of it runs.
    if (InWriterForm(text)) {
        SaveTextRead read{text.data(), text.size(), LuaSandbox::Now() + seconds,
                          settings.maxSavedEntries};
        RunResult result = state.Call(ReadSaveText, &read, Trust::Data);
        if (!result || read.ownForm) return result;
    }
    if (!WorkersAvailable())
        return {false,
                "it is not in the form the game writes its saves in, and this build runs no "
                "other",
                Stop::None};
    // Any other text runs in a worker, where the deadline stops it whatever it does; the
    // tables it leaves come back in our own form and are read as above.
    const WorkerTask task = [&](std::string& payload, std::vector<std::string>& lines) {
        state.SetMessageSink([&lines](std::string line) {
            if (lines.size() < 1000) lines.push_back(std::move(line));
        });
        DataRun run{text.data(), text.size(), "=save text",
                    ResultCost{0, 0, settings.maxSavedEntries, settings.sandbox.maxTextSize}};
        if (RunResult ran = state.Call(RunDataText, &run, Trust::Data); !ran) {
            payload = ran.error;
            return false;
        }
        return CollectTables(state, run.touched, settings.maxSavedEntries,
                             settings.sandbox.maxTextSize, payload, payload);
    };
    WorkerOutcome outcome = RunInWorker(
        task, seconds, settings.sandbox.maxTextSize + settings.sandbox.printRunLimit + 64 * 1024);
    for (const std::string& line : outcome.lines)
        Log("Talkwork: script " + line);
    switch (outcome.end) {
    case WorkerOutcome::End::TimedOut: {
        char budget[32];
        std::snprintf(budget, sizeof budget, "%g", seconds);
        return {false,
                std::string("time budget of ") + budget + " seconds exhausted (it was stopped)",
                Stop::Time};
    }
    case WorkerOutcome::End::Failed:
        return {false, outcome.payload, Stop::None};
    case WorkerOutcome::End::Finished:
        break;
    }
    if (!outcome.ok) return {false, outcome.payload, Stop::None};
    SaveTextRead read{outcome.payload.data(), outcome.payload.size(), LuaSandbox::Now() + seconds,
                      settings.maxSavedEntries};
    RunResult result = state.Call(ReadSaveText, &read, Trust::Data);
    if (result && !read.ownForm)
        return {false, "its worker's answer could not be read", Stop::None};
    return result;
}

bool VariableStore::RunText(std::string_view text, bool fromOutside) {
    if (!fromOutside) return RunScript(text, "");
    RunResult result{false, "the variable store has no Lua state"};
    if (sandbox) result = RunDataIn(*sandbox, text);
    if (!result)
        Log("Talkwork: the save text was not run (the store is unchanged): " + result.error);
    return result.ok;
}

bool VariableStore::RunTextAtomically(std::string_view text, bool fromOutside) {
    return RunText(text, fromOutside);
}

void VariableStore::ReportScript(std::string_view caller, const RunResult& result) const {
    Log(std::string(result.stoppedBy == Stop::None ? "Talkwork: script error"
                                                   : "Talkwork: script stopped") +
        Named(caller) + ": " + result.error);
}

bool VariableStore::RunScript(std::string_view code, std::string_view caller) {
    if (!sandbox) {
        Log("Talkwork: script not run" + Named(caller) + ": the variable store has no Lua state");
        return false;
    }
    std::string before, error;
    if (!CollectText(before, error, false)) {
        Log("Talkwork: script not run" + Named(caller) +
            ": the store's tables could not be copied first: " + error);
        return false;
    }
    const RunResult result = sandbox->Run(code, "script");
    // Scripts may have replaced the base tables with other values; give them tables again.
    InternalCall ensure{"ensure"};
    Call(CallInternal, &ensure);
    if (result) return true;
    ReportScript(caller, result);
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
        InternalCall ensureFresh{"ensure"};
        if (RunResult ensured = fresh->Call(CallInternal, &ensureFresh); !ensured) {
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

namespace {
struct Condition {
    const char* text;
    std::size_t size;
    bool value = false;
};

int EvaluateConditionText(lua_State* L) {
    auto* condition = static_cast<Condition*>(lua_touserdata(L, 1));
    const int status = LuaSandbox::LoadText(L, condition->text, condition->size, "=condition");
    if (status != LUA_OK) return lua_error(L);
    lua_call(L, 0, 1);
    condition->value = lua_toboolean(L, -1) != 0;
    return 0;
}
} // namespace

bool VariableStore::EvaluateCondition(std::string_view code, std::string_view caller) {
    if (code.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;
    if (!sandbox) return false;
    std::string text;
    try {
        text = "return (" + std::string(code) + "\n)";
    } catch (...) {
        return false;
    }
    if (text.size() > settings.sandbox.maxTextSize) {
        Log("Talkwork: condition not evaluated" + Named(caller) + ": it is " +
            std::to_string(code.size()) + " bytes, over the limit of " +
            std::to_string(settings.sandbox.maxTextSize));
        return false;
    }
    Condition condition{text.data(), text.size()};
    const RunResult result = sandbox->Call(EvaluateConditionText, &condition);
    if (result) return condition.value;
    Log(std::string(result.stoppedBy == Stop::None ? "Talkwork: condition error"
                                                   : "Talkwork: condition stopped") +
        Named(caller) + " (taken as false): " + result.error);
    return false;
}

std::optional<LuaValue> VariableStore::VariableAfterText(std::string_view text,
                                                         std::string_view name) {
    std::string error;
    std::unique_ptr<LuaSandbox> scratch =
        BuildState(DatabasesFor(ResetOption::KeepLoadedDatabases), error);
    if (scratch) {
        if (RunResult ran = RunDataIn(*scratch, text); !ran) {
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

bool VariableStore::CollectText(std::string& text, std::string& error, bool limited) const {
    if (!sandbox) {
        error = "the variable store has no Lua state";
        return false;
    }
    constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
    return CollectTables(*sandbox, ~0u, limited ? settings.maxSavedEntries : kNoLimit,
                         limited ? settings.sandbox.maxTextSize : kNoLimit, text, error);
}

std::string VariableStore::GetSaveText() {
    RunHooks(true);
    std::string text, error;
    if (!CollectText(text, error, true)) {
        Log("Talkwork: the save text could not be made: " + error);
        return {};
    }
    // A text that applying would refuse is no save: better keep the last one.
    if (text.size() > settings.sandbox.maxTextSize) {
        Log("Talkwork: the save text could not be made: it would be " +
            std::to_string(text.size()) + " bytes, more than the " +
            std::to_string(settings.sandbox.maxTextSize) + " that applying accepts");
        return {};
    }
    return text;
}

bool VariableStore::ApplySaveText(std::string_view text, ResetOption option) {
    std::string error;
    std::unique_ptr<LuaSandbox> fresh = BuildState(DatabasesFor(option), error);
    if (fresh) {
        if (RunResult ran = RunDataIn(*fresh, text); !ran) {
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
