// The sandboxed Lua state behind Talkwork's variable store.
#include "kits/talkwork/LuaSandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gloam::talkwork {
namespace {

// Registry slot of the scripts' environment table (the address is the key).
const char kEnvironmentKey = 0;

constexpr int kMaxHookStep = 1000;

struct RunContext {
    const char* text;
    std::size_t size;
    const char* chunkName;
};

// Message handler of every host entry point: the message with a traceback. Error objects that
// are not strings are named by type; calling their __tostring would run script code here.
int MessageHandler(lua_State* L) {
    const char* message =
        lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER
            ? lua_tostring(L, 1)
            : lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    luaL_traceback(L, L, message, 1);
    return 1;
}

int FullCollect(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT);
    return 0;
}

// Reached only if a Lua error escapes every protected call, which the entry points prevent.
int Panic(lua_State* L) {
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
    std::fprintf(stderr, "Talkwork: unprotected Lua error: %s\n", message);
    return 0;
}

// Gives the environment its own copy of a library table, so that scripts changing it leave
// the original (which the string metatable indexes) alone.
void CopyLibrary(lua_State* L, int library, int environment, const char* name) {
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, library) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_setfield(L, environment, name);
}

// Library functions whose loops run in C, out of the instruction count's reach, with a count
// that no size of their input bounds. Each wraps the original (upvalue 1).

// string.rep of an empty text and separator loops n times to make "".
int GuardedRep(lua_State* L) {
    std::size_t length = 0, separator = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Integer n = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separator);
    if (n <= 0 || length + separator == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// table.move walks its whole range, also over absent elements; upvalue 2 is the longest
// range accepted.
int GuardedMove(lua_State* L) {
    const lua_Integer from = luaL_checkinteger(L, 2);
    const lua_Integer to = luaL_checkinteger(L, 3);
    const lua_Integer longest = lua_tointeger(L, lua_upvalueindex(2));
    if (to >= from) {
        const lua_Unsigned count =
            static_cast<lua_Unsigned>(to) - static_cast<lua_Unsigned>(from) + 1u;
        if (count == 0 || count > static_cast<lua_Unsigned>(longest))
            return luaL_error(L, "table.move: a range of more than %I elements is not accepted",
                              longest);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// table.insert and table.remove shift every element up to the length, which a __len
// metamethod can make as large as it likes (and different on every call).
int GuardedShift(lua_State* L) {
    if (luaL_getmetafield(L, 1, "__len") != LUA_TNIL)
        return luaL_error(L, "%s: tables with a __len metamethod are not accepted",
                          lua_tostring(L, lua_upvalueindex(2)));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Replaces library[name] with `guard` closed over the original and the `extra` values the
// caller pushed before.
void Guard(lua_State* L, int library, const char* name, lua_CFunction guard, int extra = 0) {
    lua_getfield(L, library, name);
    lua_insert(L, -1 - extra);
    lua_pushcclosure(L, guard, 1 + extra);
    lua_setfield(L, library, name);
}

} // namespace

LuaSandbox::LuaSandbox(SandboxSettings sandboxSettings) : settings(sandboxSettings) {
    state = lua_newstate(Allocate, this);
    if (state == nullptr) {
        openError = "the Lua state could not be created within the memory limit of " +
                    std::to_string(settings.memoryLimit) + " bytes";
        return;
    }
    lua_atpanic(state, Panic);
    lua_setwarnf(state, Warn, this);
    RunResult setup = Call(Setup, nullptr);
    if (!setup) {
        openError = "the Lua state could not be set up: " + setup.error;
        lua_close(state);
        state = nullptr;
    }
}

LuaSandbox::~LuaSandbox() {
    if (state != nullptr) lua_close(state);
}

LuaSandbox& LuaSandbox::Of(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<LuaSandbox*>(ud);
}

void* LuaSandbox::Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept {
    auto& self = *static_cast<LuaSandbox*>(ud);
    // With no block, osize tells what kind of object Lua is about to make, not a size.
    const std::size_t oldSize = ptr != nullptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        self.memoryUsed -= oldSize;
        return nullptr;
    }
    if (nsize > oldSize) {
        const std::size_t growth = nsize - oldSize;
        const std::size_t limit = self.settings.memoryLimit;
        if (self.memoryUsed > limit || growth > limit - self.memoryUsed) return nullptr;
    }
    void* block = std::realloc(ptr, nsize);
    if (block == nullptr) {
        if (nsize <= oldSize) {
            // Lua relies on shrinking never failing; the old, larger block serves.
            self.memoryUsed -= oldSize - nsize;
            return ptr;
        }
        return nullptr;
    }
    self.memoryUsed = self.memoryUsed - oldSize + nsize;
    return block;
}

void LuaSandbox::CountHook(lua_State* L, lua_Debug*) {
    LuaSandbox& self = Of(L);
    if (self.trip == Trip::None) {
        self.instructionsUsed += static_cast<std::uint64_t>(self.hookStep);
        if (self.instructionsUsed < self.settings.instructionLimit) return;
        self.trip = Trip::Instructions;
    }
    RaiseTrip(L);
}

// Raises the error of an exhausted budget and keeps raising it: with the hook at every
// instruction, neither a script's message handler nor code after a swallowed error runs on.
int LuaSandbox::RaiseTrip(lua_State* L) {
    LuaSandbox& self = Of(L);
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    if (self.trip == Trip::Memory)
        return luaL_error(L, "memory limit of %I bytes reached",
                          static_cast<lua_Integer>(self.settings.memoryLimit));
    return luaL_error(L, "instruction budget of %I instructions exhausted",
                      static_cast<lua_Integer>(self.settings.instructionLimit));
}

void LuaSandbox::Warn(void* ud, const char* message, int toContinue) {
    auto& self = *static_cast<LuaSandbox*>(ud);
    if (!toContinue && self.pendingWarning.empty() && message[0] == '@') return; // control
    try {
        self.pendingWarning += message;
    } catch (...) {
    }
    if (!toContinue) {
        self.Emit("warning: ", self.pendingWarning);
        self.pendingWarning.clear();
    }
}

void LuaSandbox::Emit(std::string_view prefix, std::string_view text) noexcept {
    try {
        if (messageSink) messageSink(std::string(prefix) + std::string(text));
    } catch (...) {
    }
}

std::string LuaSandbox::TripMessage() const {
    if (trip == Trip::Memory)
        return "memory limit of " + std::to_string(settings.memoryLimit) + " bytes reached";
    return "instruction budget of " + std::to_string(settings.instructionLimit) +
           " instructions exhausted";
}

int LuaSandbox::Setup(lua_State* L) {
    lua_settop(L, 0); // drop the unused context argument; the libraries take slots 1 to 5
    luaL_requiref(L, LUA_GNAME, luaopen_base, 0);        // 1
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 0); // 2
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 0);  // 3
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 0);  // 4
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 0);  // 5
    constexpr int base = 1, stringLib = 2, tableLib = 3, mathLib = 4, utf8Lib = 5;

    // Strings reach the library through their metatable, so dump goes from the library
    // itself, and the metatable is hidden from getmetatable.
    lua_pushnil(L);
    lua_setfield(L, stringLib, "dump");
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 2);
    // In the library tables themselves, so that string methods get the guard too.
    Guard(L, stringLib, "rep", GuardedRep);
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
        lua_pushstring(L, name);
        Guard(L, stringLib, name, GuardedPattern, 1);
    }
    // No table the memory budget allows has more elements than this, at 16 bytes the least.
    lua_pushinteger(L, static_cast<lua_Integer>(Of(L).settings.memoryLimit / 16));
    Guard(L, tableLib, "move", GuardedMove, 1);
    lua_pushliteral(L, "table.insert");
    Guard(L, tableLib, "insert", GuardedShift, 1);
    lua_pushliteral(L, "table.remove");
    Guard(L, tableLib, "remove", GuardedShift, 1);

    lua_createtable(L, 0, 32);
    const int env = lua_gettop(L);
    static const char* const kPlainBase[] = {
        "assert", "error",  "getmetatable", "ipairs",   "next",     "pairs", "rawequal", "rawget",
        "rawlen", "rawset", "select",       "tonumber", "tostring", "type",  "_VERSION"};
    for (const char* name : kPlainBase) {
        lua_getfield(L, base, name);
        lua_setfield(L, env, name);
    }
    lua_getfield(L, base, "setmetatable");
    lua_pushcclosure(L, SafeSetmetatable, 1);
    lua_setfield(L, env, "setmetatable");
    const luaL_Reg wrapped[] = {{"pcall", SafePcall},
                                {"xpcall", SafeXpcall},
                                {"load", SafeLoad},
                                {"print", Print},
                                {"collectgarbage", SafeCollectGarbage}};
    for (const luaL_Reg& reg : wrapped) {
        lua_pushcfunction(L, reg.func);
        lua_setfield(L, env, reg.name);
    }
    CopyLibrary(L, stringLib, env, LUA_STRLIBNAME);
    CopyLibrary(L, tableLib, env, LUA_TABLIBNAME);
    CopyLibrary(L, mathLib, env, LUA_MATHLIBNAME);
    CopyLibrary(L, utf8Lib, env, LUA_UTF8LIBNAME);
    lua_pushvalue(L, env);
    lua_setfield(L, env, LUA_GNAME);
    lua_pushvalue(L, env);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
    return 0;
}

void LuaSandbox::PushEnvironment(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
}

int LuaSandbox::LoadText(lua_State* L, const char* text, std::size_t size, const char* chunkName) {
    const int status = luaL_loadbufferx(L, text, size, chunkName, "t");
    if (status == LUA_OK) {
        PushEnvironment(L);
        if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);
    }
    return status;
}

int LuaSandbox::ProtectedRun(lua_State* L) {
    const auto* context = static_cast<const RunContext*>(lua_touserdata(L, 1));
    const int status = LoadText(L, context->text, context->size, context->chunkName);
    if (status == LUA_ERRMEM) {
        Of(L).trip = Trip::Memory;
        return RaiseTrip(L);
    }
    if (status != LUA_OK) return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

// What pcall and xpcall do after the call: a tripped budget goes on up instead of being
// handed to the script as an ordinary failure.
int LuaSandbox::FinishProtectedCall(lua_State* L, int status) {
    LuaSandbox& self = Of(L);
    if (status == LUA_ERRMEM && self.trip == Trip::None) self.trip = Trip::Memory;
    if (self.trip != Trip::None) return RaiseTrip(L);
    if (status != LUA_OK) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return -1;
}

int LuaSandbox::SafePcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1); // first result on success
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
    const int failed = FinishProtectedCall(L, status);
    return failed >= 0 ? failed : lua_gettop(L);
}

// The script's message handler behind a guard. An error raised by the count hook leaves hooks
// off until the enclosing protected call returns, so a handler run for it would be counted
// by nothing: for a tripped budget the message passes through untouched.
int LuaSandbox::GuardedHandler(lua_State* L) {
    if (Of(L).trip != Trip::None) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int LuaSandbox::SafeXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2); // f, handler, true, f, args...
    const int status = lua_pcall(L, n - 2, LUA_MULTRET, 2);
    const int failed = FinishProtectedCall(L, status);
    return failed >= 0 ? failed : lua_gettop(L) - 2;
}

// load for scripts: text only, always in the scripts' environment, within the size cap.
int LuaSandbox::SafeLoad(lua_State* L) {
    LuaSandbox& self = Of(L);
    if (lua_type(L, 1) != LUA_TSTRING) {
        luaL_checkany(L, 1);
        lua_pushnil(L);
        lua_pushliteral(L, "load: only text chunks given as strings are accepted");
        return 2;
    }
    if (!lua_isnoneornil(L, 4)) return luaL_error(L, "load: the environment cannot be chosen");
    std::size_t size = 0;
    const char* text = lua_tolstring(L, 1, &size);
    const char* chunkName = luaL_optstring(L, 2, text);
    if (size > self.settings.maxTextSize) {
        lua_pushnil(L);
        lua_pushfstring(L, "load: the text is %I bytes, over the limit of %I",
                        static_cast<lua_Integer>(size),
                        static_cast<lua_Integer>(self.settings.maxTextSize));
        return 2;
    }
    const int status = LoadText(L, text, size, chunkName);
    if (status == LUA_OK) return 1;
    if (status == LUA_ERRMEM) {
        self.trip = Trip::Memory;
        return RaiseTrip(L);
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Finalizers run with hooks off, out of the instruction budget's reach, so scripts get none.
int LuaSandbox::SafeSetmetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            return luaL_error(L, "setmetatable: metatables with __gc are not allowed");
        lua_pop(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Only "count": stopping the collector, or collecting in a loop, would run outside the
// instruction budget.
int LuaSandbox::SafeCollectGarbage(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::strcmp(option, "count") != 0)
        return luaL_error(L, "collectgarbage: option '%s' is not available", option);
    const int kilobytes = lua_gc(L, LUA_GCCOUNT);
    const int bytes = lua_gc(L, LUA_GCCOUNTB);
    lua_pushnumber(L, static_cast<lua_Number>(kilobytes) + static_cast<lua_Number>(bytes) / 1024);
    return 1;
}

int LuaSandbox::Print(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) luaL_addchar(&buffer, '\t');
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    Of(L).Emit("print: ", std::string_view(text, size));
    return 0;
}

// The pattern functions as scripts see them: refused inside RunData, else passed through.
// Upvalue 1 is the library's function, upvalue 2 its name.
int LuaSandbox::GuardedPattern(lua_State* L) {
    if (Of(L).dataOnly)
        return luaL_error(L, "string.%s is not available to save texts",
                          lua_tostring(L, lua_upvalueindex(2)));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

RunResult LuaSandbox::RunData(std::string_view text, std::string_view chunkName) {
    dataOnly = true;
    RunResult result = Run(text, chunkName);
    dataOnly = false;
    return result;
}

RunResult LuaSandbox::Run(std::string_view text, std::string_view chunkName) {
    if (text.size() > settings.maxTextSize)
        return {false, std::string(chunkName) + ": the text is " + std::to_string(text.size()) +
                           " bytes, over the limit of " + std::to_string(settings.maxTextSize)};
    const std::string name = "=" + std::string(chunkName);
    RunContext context{text.data(), text.size(), name.c_str()};
    return Call(ProtectedRun, &context);
}

RunResult LuaSandbox::Call(lua_CFunction fn, void* context) {
    if (state == nullptr) return {false, openError};
    if (running) return {false, "the Lua state is busy with another run"};
    running = true;
    trip = Trip::None;
    instructionsUsed = 0;
    hookStep =
        static_cast<int>(std::clamp<std::uint64_t>(settings.instructionLimit, 1, kMaxHookStep));
    lua_settop(state, 0);
    lua_sethook(state, CountHook, LUA_MASKCOUNT, hookStep);
    lua_pushcfunction(state, MessageHandler);
    lua_pushcfunction(state, fn);
    lua_pushlightuserdata(state, context);
    const int status = lua_pcall(state, 1, 0, 1);
    lua_sethook(state, nullptr, 0, 0);

    RunResult result;
    if (status == LUA_ERRMEM && trip == Trip::None) trip = Trip::Memory;
    if (status != LUA_OK || trip != Trip::None) {
        result.ok = false;
        if (status == LUA_ERRMEM || status == LUA_OK || lua_type(state, -1) != LUA_TSTRING)
            result.error = trip != Trip::None ? TripMessage() : "unknown error";
        else
            result.error = lua_tostring(state, -1);
    }
    lua_settop(state, 0);
    if (!result.ok) {
        // Give back what the failed run held (a memory bomb, say) before the next one.
        lua_pushcfunction(state, FullCollect);
        lua_pcall(state, 0, 0, 0);
        lua_settop(state, 0);
    }
    running = false;
    return result;
}

} // namespace gloam::talkwork
