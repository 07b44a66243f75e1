// The whole game killed with SIGKILL at random instants of the bundled tour (scene loads,
// autosaves and preference writes all happen in it), a few hundred times; after each kill
// the store opens, lists, and a new run continues from the last save it committed.
// GLOAM_CRASH_ROUNDS sets the number of kills (the sanitizer pass runs fewer).
#include "CommandSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace gloam::test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts `gloam args...` with its output thrown away.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kGloam.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, kGloam.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The scene a save text resumes in; empty for no save.
std::string SavedScene(const std::string& text) {
    const std::string key = R"(["SavedLevelName"]=")";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return text.substr(from, text.find('"', from) - from);
}

TEST(CrashSuite, KilledAtRandomDuringTheTourTheStoreOpensAndTheGameContinuesFromItsLastSave) {
    const char* env = std::getenv("GLOAM_CRASH_ROUNDS");
    const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 200;
    TempDir d;
    const std::string prefs = d / "prefs.sqlite";
    const std::string tour = kContent + "/tour.json";
    d.Write("continue.json", R"([{"at": 0.5, "click": "/Menu/Continue"}])");
    const std::vector<std::string> run = {"run", kContent,  "--quiet", "--input",
                                          tour,  "--prefs", prefs};

    // How long the whole tour takes here, so that the kills spread over all of it.
    const auto began = Clock::now();
    const pid_t whole = Spawn(run);
    ASSERT_GT(whole, 0);
    int status = 0;
    waitpid(whole, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the tour itself fails";
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);

    std::mt19937 random(20261224);
    int killedMidway = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 3 == 0) // every third round from a fresh install, the rest on what is there
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(prefs + suffix);
        const pid_t child = Spawn(run);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, length.count())(random)));
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++killedMidway;

        const Result list = Gloam("prefs --prefs " + prefs + " list");
        ASSERT_EQ(list.code, 0) << "the store does not open after the kill:\n" << list.out;
        const std::string saved =
            SavedScene(Gloam("prefs --prefs " + prefs + " get savedgame").out);
        const Result again = Gloam("run " + kContent + " --input " + (d / "continue.json") +
                                   " --prefs " + prefs + " --seconds 2");
        ASSERT_EQ(again.code, 0) << again.out;
        EXPECT_NE(again.out.find("0 errors"), std::string::npos) << again.out;
        const std::string expected = saved.empty() ? "MainMenu" : saved;
        EXPECT_NE(again.out.find("scene now: " + expected), std::string::npos)
            << "the save resumes in " << expected << "\n"
            << again.out;
    }
    // Most kills must land inside the run, not after it ended.
    EXPECT_GT(killedMidway, rounds / 2);
}

} // namespace
} // namespace gloam::test
