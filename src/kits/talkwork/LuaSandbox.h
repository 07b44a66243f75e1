// A Lua 5.4 state that runs untrusted text: whitelisted libraries, a memory budget, an
// instruction budget per run and entry points that keep Lua errors and C++ exceptions apart.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace gloam::talkwork {

struct SandboxSettings {
    // Bytes the state may hold at once, its own setup included; allocations past it fail.
    std::size_t memoryLimit = 64u * 1024 * 1024;
    // Lua instructions one run may execute, counted in steps of up to 1000.
    std::uint64_t instructionLimit = 20'000'000;
    // Longest text that Run and a script's own `load` accept. C functions such as string.rep
    // run without instruction counting, so their input is what bounds them.
    std::size_t maxTextSize = 8u * 1024 * 1024;
};

struct RunResult {
    bool ok = true;
    std::string error; // the Lua message with a traceback, or the budget that stopped the run

    explicit operator bool() const { return ok; }
};

class LuaSandbox {
public:
    // Receives what scripts print and the state's warnings, one line per call.
    using MessageSink = std::function<void(std::string)>;

    explicit LuaSandbox(SandboxSettings settings = {});
    ~LuaSandbox();
    LuaSandbox(const LuaSandbox&) = delete;
    LuaSandbox& operator=(const LuaSandbox&) = delete;

    // False when the state could not be set up within the memory budget; every run then
    // fails with OpenError().
    bool IsOpen() const { return state != nullptr; }
    const std::string& OpenError() const { return openError; }

    // Compiles `text` as a text chunk (binary chunks are refused) named `chunkName` in
    // messages, and runs it in the scripts' environment under the budgets.
    RunResult Run(std::string_view text, std::string_view chunkName);
    // Runs text from outside the game (a stored save text) the way Run does, with the
    // string library's pattern functions (find, match, gmatch, gsub) refused: their work
    // inside one C call escapes the instruction budget, and a crafted pattern can take for
    // ever. Save texts only set values, so they never need them.
    RunResult RunData(std::string_view text, std::string_view chunkName);

    // Runs `fn` as a protected C function whose only argument is `context` as a light
    // userdata, under the same budgets, with the stack empty on return. `fn` may raise Lua
    // errors, but only while no C++ object with a destructor is alive on its own frame, and
    // must let no C++ exception escape. Results travel through `context`.
    RunResult Call(lua_CFunction fn, void* context);

    void SetMessageSink(MessageSink sink) { messageSink = std::move(sink); }
    std::size_t MemoryUsed() const { return memoryUsed; }
    const SandboxSettings& Settings() const { return settings; }

    // For protected functions run by Call: the sandbox's state, and helpers on it.
    lua_State* State() const { return state; }
    // Pushes the scripts' environment table.
    static void PushEnvironment(lua_State* L);
    // Compiles text the way Run does and pushes the function, bound to the scripts'
    // environment, or the error message; returns the lua_load status.
    static int LoadText(lua_State* L, const char* text, std::size_t size, const char* chunkName);

private:
    enum class Trip { None, Instructions, Memory };

    static LuaSandbox& Of(lua_State* L);
    static void* Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept;
    static void CountHook(lua_State* L, lua_Debug* ar);
    static void Warn(void* ud, const char* message, int toContinue);
    static int Setup(lua_State* L);
    static int ProtectedRun(lua_State* L);
    static int GuardedPattern(lua_State* L);
    static int SafePcall(lua_State* L);
    static int SafeXpcall(lua_State* L);
    static int GuardedHandler(lua_State* L);
    static int SafeLoad(lua_State* L);
    static int SafeSetmetatable(lua_State* L);
    static int SafeCollectGarbage(lua_State* L);
    static int Print(lua_State* L);
    static int FinishProtectedCall(lua_State* L, int status);
    static int RaiseTrip(lua_State* L);

    void Emit(std::string_view prefix, std::string_view text) noexcept;
    std::string TripMessage() const;

    SandboxSettings settings;
    lua_State* state = nullptr;
    std::string openError;
    std::size_t memoryUsed = 0;
    std::uint64_t instructionsUsed = 0;
    int hookStep = 1000;
    Trip trip = Trip::None;
    bool running = false;
    bool dataOnly = false; // inside RunData
    MessageSink messageSink;
    std::string pendingWarning;
};

} // namespace gloam::talkwork
