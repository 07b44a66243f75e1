// The whole game killed with SIGKILL at random instants of the bundled tour (scene loads,
// autosaves and preference writes all happen in it), a few hundred times; after each kill
// the store opens, lists, and a new run continues from the last save it committed.
// GLOAM_CRASH_ROUNDS sets the number of kills (the sanitizer pass runs fewer).
#include "CommandSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace gloam::test {
namespace {

// Starts `gloam args...` with its standard output on a pipe (`out`) and its errors dropped.
pid_t Spawn(const std::vector<std::string>& args, int& out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kGloam.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, kGloam.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fds[0];
    return pid;
}

// Reads the child's output until `lines` lines have come (0: to its end); the count read.
long ReadLines(int fd, long lines) {
    long seen = 0;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n' && ++seen == lines) return seen;
    return seen;
}

// The scene the save text in a `gloam prefs list` resumes in; empty for no save.
std::string SavedScene(const std::string& listing) {
    // The listing prints the text as a JSON string: its quotes come escaped.
    const std::string key = R"([\"SavedLevelName\"]=\")";
    const size_t at = listing.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return listing.substr(from, listing.find('\\', from) - from);
}

TEST(CrashSuite, KilledAtRandomDuringTheTourTheStoreOpensAndTheGameContinuesFromItsLastSave) {
    const char* env = std::getenv("GLOAM_CRASH_ROUNDS");
    const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 200;
    TempDir d;
    const std::string prefs = d / "prefs.sqlite";
    d.Write("continue.json", R"([{"at": 0.5, "click": "/Menu/Continue"}])");
    // The trace comes through the pipe: the kill lands after a chosen line of it, so it falls
    // between two things the game did (a scene load, a save, a preference write, ...).
    const std::vector<std::string> run = {
        "run",     kContent, "--quiet", "--input",    kContent + "/tour.json",
        "--prefs", prefs,    "--trace", "/dev/stdout"};

    int out = -1;
    const pid_t whole = Spawn(run, out);
    ASSERT_GT(whole, 0);
    const long total = ReadLines(out, 0);
    close(out);
    int status = 0;
    waitpid(whole, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the tour itself fails";
    ASSERT_GT(total, 100) << "the tour wrote too little trace to kill it part way";

    std::mt19937 random(20261224);
    int killedMidway = 0;
    int resumed = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 3 == 0) // every third round from a fresh install, the rest on what is there
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(prefs + suffix);
        const pid_t child = Spawn(run, out);
        ASSERT_GT(child, 0);
        const long at = std::uniform_int_distribution<long>(1, total - 1)(random);
        if (ReadLines(out, at) == at) ++killedMidway;
        kill(child, SIGKILL);
        close(out);
        waitpid(child, &status, 0);

        const Result list = Gloam("prefs --prefs " + prefs + " list");
        ASSERT_EQ(list.code, 0) << "the store does not open after the kill:\n" << list.out;
        const std::string saved = SavedScene(list.out);
        if (!saved.empty()) ++resumed;
        const Result again = Gloam("run " + kContent + " --input " + (d / "continue.json") +
                                   " --prefs " + prefs + " --seconds 2");
        ASSERT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("0 errors"), std::string::npos) << again.out;
        const std::string expected = saved.empty() ? "MainMenu" : saved;
        EXPECT_NE(again.out.find("scene now: " + expected), std::string::npos)
            << "the save resumes in " << expected << "\n"
            << again.out;
    }
    // A run that wrote all of its trace before the kill was not killed part way.
    EXPECT_GT(killedMidway, rounds * 9 / 10);
    // And many kills came after a save, so that continuing had something to resume.
    EXPECT_GT(resumed, rounds / 4);
}

} // namespace
} // namespace gloam::test
