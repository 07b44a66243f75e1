// A Lua 5.4 state that runs two kinds of text: the game's own scripts in a trusted
// environment, and text from outside the game (a stored save text) in a fresh data
// environment of its own each time. Both get whitelisted libraries, a memory budget, a work
// budget and a time budget per run, and entry points that keep Lua errors and C++ exceptions
// apart.
#pragma once

#include "kits/talkwork/SandboxSettings.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gloam::talkwork {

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
    // messages, and runs it in the trusted environment under the trusted budgets.
    RunResult Run(std::string_view text, std::string_view chunkName);
    // Runs text from outside the game in a fresh data environment under the data budgets;
    // the environment is dropped afterwards, so the run leaves nothing behind.
    RunResult RunData(std::string_view text, std::string_view chunkName);

    // Runs `fn` as a protected C function whose only argument is `context` as a light
    // userdata, under the budgets of `trust`, with the stack empty on return. `fn` may raise
    // Lua errors, but only while no C++ object with a destructor is alive on its own frame,
    // and must let no C++ exception escape. Results travel through `context`.
    RunResult Call(lua_CFunction fn, void* context, Trust trust = Trust::Trusted);

    void SetMessageSink(MessageSink sink) { messageSink = std::move(sink); }
    std::size_t MemoryUsed() const { return memoryUsed; }
    const SandboxSettings& Settings() const { return settings; }

    // For protected functions run by Call: the sandbox's state, and helpers on it.
    lua_State* State() const { return state; }
    // Pushes the trusted environment table.
    static void PushEnvironment(lua_State* L);
    // Pushes a new data environment: the whitelist again, in tables of its own.
    static void PushDataEnvironment(lua_State* L);
    // Compiles text the way Run does and pushes the function, bound to the environment at
    // `environment` (0: the trusted one), or the error message; returns the lua_load status.
    static int LoadText(lua_State* L, const char* text, std::size_t size, const char* chunkName,
                        int environment = 0);
    // Charges `units` of work to the running budget, raising its error when it runs out.
    static void Charge(lua_State* L, std::uint64_t units);
    // The clock the time budgets are kept on, in seconds.
    static double Now() noexcept;

private:
    static LuaSandbox& Of(lua_State* L);
    static void* Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept;
    static void CountHook(lua_State* L, lua_Debug* ar);
    static void Warn(void* ud, const char* message, int toContinue);
    static int Setup(lua_State* L);
    static int BuildEnvironment(lua_State* L);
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
    static int ProbeNodeLayout(lua_State* L);

    // Hash parts of tables, as Lua allocates them: large ones are kept track of, so that a
    // table about to grow into one larger still can be looked at first (see GrowthCollides).
    void NoteBlock(void* old, void* block, std::size_t osize, std::size_t nsize) noexcept;
    bool GrowthCollides(std::size_t nodes) const noexcept;

    // Run and RunData: the text's length checked, then run at the trust given.
    RunResult RunText(std::string_view text, std::string_view chunkName, Trust runTrust);
    void Emit(std::string_view prefix, std::string_view text) noexcept;
    void EmitPrint(std::string_view kept, std::size_t dropped) noexcept;
    std::string TripMessage() const;
    bool PastDeadline() const noexcept;

    SandboxSettings settings;
    lua_State* state = nullptr;
    std::string openError;
    std::size_t memoryUsed = 0;
    // The budget of the current run.
    Trust trust = Trust::Trusted;
    bool metering = false; // between the start and the end of a run's protected call
    std::uint64_t workUsed = 0;
    std::uint64_t workLimit = 0;
    double deadline = 0; // on the monotonic clock, in seconds
    int hookStep = 1000;
    Stop trip = Stop::None;
    bool running = false;
    // What print let through and dropped in the current run.
    std::size_t printed = 0;
    std::size_t droppedBytes = 0;
    std::size_t droppedLines = 0;
    MessageSink messageSink;
    std::string pendingWarning;
    std::uint32_t callsSinceClock = 0;
    std::vector<std::pair<void*, std::size_t>> nodeVectors; // address, slots
};

} // namespace gloam::talkwork
