// Desktop workers are forked children: the child shares the parent's memory as it was at the
// fork (the Lua state the work runs in included), runs the work, writes its answer to a pipe
// and ends without running any exit handler. The parent reads the pipe until the answer is
// complete or the deadline passes, and kills the child then.
#include "kits/talkwork/SaveTextWorker.h"

#if defined(__EMSCRIPTEN__)

namespace gloam::talkwork {

bool WorkersAvailable() {
    return false;
}

WorkerOutcome RunInWorker(const WorkerTask&, double, std::size_t) {
    WorkerOutcome outcome;
    outcome.payload = "this build has no worker processes";
    return outcome;
}

} // namespace gloam::talkwork

#else

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gloam::talkwork {
namespace {

double Seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Records on the pipe: a kind byte ('P' a printed line, 'T' the payload of a task that
// succeeded, 'E' of one that failed), the length as 8 bytes, the bytes.
void AppendRecord(std::string& out, char kind, const std::string& bytes) {
    out += kind;
    const std::uint64_t size = bytes.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out += bytes;
}

[[noreturn]] void RunChild(const WorkerTask& task, int fd) {
    std::string out;
    try {
        std::string payload;
        std::vector<std::string> lines;
        bool ok = false;
        try {
            ok = task(payload, lines);
        } catch (...) {
            ok = false;
            payload = "the work failed in its worker";
        }
        for (const std::string& line : lines)
            AppendRecord(out, 'P', line);
        AppendRecord(out, ok ? 'T' : 'E', payload);
    } catch (...) {
        _exit(3);
    }
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(4);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(0);
}

bool ParseRecords(const std::string& in, WorkerOutcome& outcome) {
    std::size_t at = 0;
    while (at < in.size()) {
        if (in.size() - at < 1 + sizeof(std::uint64_t)) return false;
        const char kind = in[at];
        std::uint64_t size = 0;
        std::memcpy(&size, in.data() + at + 1, sizeof size);
        at += 1 + sizeof size;
        if (size > in.size() - at) return false;
        std::string bytes = in.substr(at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
        if (kind == 'P') {
            outcome.lines.push_back(std::move(bytes));
        } else if (kind == 'T' || kind == 'E') {
            outcome.ok = kind == 'T';
            outcome.payload = std::move(bytes);
            outcome.end = WorkerOutcome::End::Finished;
            return at == in.size();
        } else {
            return false;
        }
    }
    return false;
}

void Reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

bool WorkersAvailable() {
    return true;
}

WorkerOutcome RunInWorker(const WorkerTask& task, double seconds, std::size_t maxBytes) {
    WorkerOutcome outcome;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        outcome.payload = std::string("no worker could be started: ") + std::strerror(errno);
        return outcome;
    }
    const double deadline = Seconds() + seconds;
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.payload = std::string("no worker could be started: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        close(fds[0]);
        RunChild(task, fds[1]);
    }
    close(fds[1]);
    std::string in;
    bool timedOut = false, tooLong = false;
    char chunk[65536];
    for (;;) {
        const double left = deadline - Seconds();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue; // the deadline is looked at again above
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the answer is complete (or the worker died)
        in.append(chunk, static_cast<std::size_t>(n));
        if (in.size() > maxBytes) {
            tooLong = true;
            break;
        }
    }
    close(fds[0]);
    if (timedOut || tooLong) {
        kill(pid, SIGKILL);
        Reap(pid);
        outcome.end = timedOut ? WorkerOutcome::End::TimedOut : WorkerOutcome::End::Failed;
        if (tooLong) outcome.payload = "its worker's answer was longer than a save text may be";
        return outcome;
    }
    Reap(pid);
    if (!ParseRecords(in, outcome)) {
        outcome = WorkerOutcome{};
        outcome.payload = "its worker ended without an answer";
    }
    return outcome;
}

} // namespace gloam::talkwork

#endif
