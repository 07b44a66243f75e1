// Runs a piece of work in a child process that a deadline stops wherever it is, C code
// included: the way texts from outside the game that are not in the writer's form are run.
// Only what the work hands back (a payload and printed lines) comes out of it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace gloam::talkwork {

struct WorkerOutcome {
    enum class End {
        Finished, // the work returned; `ok` and `payload` are its answer
        TimedOut, // stopped at the deadline
        Failed,   // no worker could be started, or it died or said too much; see `payload`
    };
    End end = End::Failed;
    bool ok = false;
    std::string payload;
    std::vector<std::string> lines;
};

// The work, run in the child: fills `payload` (its result, or its error when it returns
// false) and may add printed `lines`.
using WorkerTask = std::function<bool(std::string& payload, std::vector<std::string>& lines)>;

// False where there are no processes to start (the browser build).
bool WorkersAvailable();

// Runs `task` in a child process and waits for its answer at most `seconds`, then stops it;
// an answer of more than `maxBytes` stops it too.
WorkerOutcome RunInWorker(const WorkerTask& task, double seconds, std::size_t maxBytes);

} // namespace gloam::talkwork
