// What a run of the Lua sandbox is given and gives back: whose text it runs, its budgets and
// its result. Apart from the sandbox itself, so that headers that pass these along need no Lua.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gloam::talkwork {

// Whose text a run executes.
enum class Trust {
    // Text from outside the game: its own environment, no pattern functions, short strings,
    // tight budgets. Nothing it defines is reachable once the run is over.
    Data,
    // The game's own scripts (scene scripts, dialogue conditions and scripts): every library
    // function of the whitelist, generous budgets.
    Trusted,
};

struct SandboxSettings {
    // Bytes the state may hold at once, its own setup included; allocations past it fail.
    std::size_t memoryLimit = 64u * 1024 * 1024;
    // Work one run of text from outside the game may do, in instructions: every Lua
    // instruction counts one, and library calls are charged for what they handle (one for
    // every 8 bytes allocated, for each element or result a table or string function walks,
    // and for every pattern matching step).
    std::uint64_t instructionLimit = 5'000'000;
    // Seconds one such run may take, whatever it spends them on (comparing long strings, say).
    double secondsLimit = 0.5;
    // Longest string such a run may hold or build. With it, no single operation (a
    // comparison, a concatenation, a case change) handles more than this many bytes.
    std::size_t longestString = 64u * 1024;
    // The same budgets for the game's own scripts.
    std::uint64_t trustedInstructionLimit = 100'000'000;
    double trustedSecondsLimit = 1.0;
    // Longest text that Run and a script's own `load` accept.
    std::size_t maxTextSize = 8u * 1024 * 1024;
    // Bytes of one print call, and of all print calls of one run, that reach the message
    // sink; the rest is dropped and counted.
    std::size_t printLineLimit = 1000;
    std::size_t printRunLimit = 16u * 1024;
};

// Which budget stopped a run.
enum class Stop { None, Instructions, Time, Memory, StringSize, HashCollisions };

struct RunResult {
    bool ok = true;
    std::string error; // the Lua message with a traceback, or the budget that stopped the run
    Stop stoppedBy = Stop::None;

    explicit operator bool() const { return ok; }
};

} // namespace gloam::talkwork
