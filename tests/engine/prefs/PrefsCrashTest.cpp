// A process killed in the middle of a stream of writes leaves a store that opens and holds the
// last committed value whole.
#include "engine/prefs/PrefsTestFiles.h"
#include "engine/prefs/SqlitePrefs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace gloam {
namespace {

namespace fs = std::filesystem;

// One kind of value written over and over under one key; the nth value can be told apart from
// every other and from a torn mixture of two.
struct WriteStream {
    const char* name;
    // Reports sent before the kill is aimed, so that the child is well into its stream.
    int64_t warmUpWrites;
    std::function<void(SqlitePrefs&, int64_t n)> write;
    // The n whose value the store holds, or nullopt when the value is not one that was written.
    std::function<std::optional<int64_t>(const SqlitePrefs&)> read;
};

void PrintTo(const WriteStream& row, std::ostream* out) {
    *out << row.name;
}

constexpr const char* kKey = "savedgame";
constexpr size_t kLargeText = 1 << 20;

std::string LargeText(int64_t n) {
    std::string text = "n=" + std::to_string(n) + ";";
    text.resize(kLargeText, static_cast<char>('a' + n % 26));
    return text;
}

std::optional<int64_t> ReadLargeText(const SqlitePrefs& prefs) {
    const std::string text = prefs.GetString(kKey);
    const size_t end = text.find(';');
    if (text.rfind("n=", 0) != 0 || end == std::string::npos) return std::nullopt;
    const int64_t n = std::stoll(text.substr(2, end - 2));
    if (text != LargeText(n)) return std::nullopt;
    return n;
}

const WriteStream kStreams[] = {
    {"counter", 200, [](SqlitePrefs& p, int64_t n) { p.SetInt(kKey, n); },
     [](const SqlitePrefs& p) -> std::optional<int64_t> {
         if (p.KindOf(kKey) != Prefs::Kind::Int) return std::nullopt;
         return p.GetInt(kKey);
     }},
    {"megabyte_text", 4, [](SqlitePrefs& p, int64_t n) { p.SetString(kKey, LargeText(n)); },
     ReadLargeText},
};

// Child: opens the store, then commits value after value, each time reporting through the pipe
// the n it has just committed, and saving now and then so that some kills land in a checkpoint.
[[noreturn]] void WriteUntilKilled(const fs::path& file, const WriteStream& stream, int64_t first,
                                   int reportFd) {
    std::string error;
    auto prefs = SqlitePrefs::Open(file, &error);
    if (!prefs) _exit(2);
    for (int64_t n = first;; ++n) {
        stream.write(*prefs, n);
        if (write(reportFd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(3);
        if (n % 16 == 0) prefs->Save();
    }
}

class PrefsCrash : public ::testing::TestWithParam<WriteStream> {};

TEST_P(PrefsCrash, AKilledWriterLeavesTheLastCommittedValueWhole) {
    const WriteStream& stream = GetParam();
    test::ScratchFolder folder;
    const fs::path file = folder / "prefs.sqlite";
    // Each round kills the writer at a different moment after its warm-up.
    const int killDelaysMicros[] = {0, 150, 400, 900, 1700, 2600, 4100, 6300};
    int64_t first = 1;
    for (int delay : killDelaysMicros) {
        SCOPED_TRACE("kill " + std::to_string(delay) + " us after the warm-up");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            WriteUntilKilled(file, stream, first, fds[1]);
        }
        close(fds[1]);

        int64_t lastReported = 0;
        int64_t n = 0;
        while (lastReported < first + stream.warmUpWrites && read(fds[0], &n, sizeof n) == sizeof n)
            lastReported = n;
        usleep(static_cast<useconds_t>(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(fds[0], &n, sizeof n) == sizeof n)
            lastReported = n;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped on its own with status " << status;

        std::string error;
        auto prefs = SqlitePrefs::Open(file, &error);
        ASSERT_NE(prefs, nullptr) << error;
        const std::optional<int64_t> held = stream.read(*prefs);
        ASSERT_TRUE(held.has_value()) << "the store holds a value that was never written";
        // The child may have committed one more value than it lived to report.
        EXPECT_TRUE(*held == lastReported || *held == lastReported + 1)
            << "holds " << *held << ", last reported " << lastReported;
        first = *held + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PrefsCrash, ::testing::ValuesIn(kStreams), test::CaseName());

} // namespace
} // namespace gloam
