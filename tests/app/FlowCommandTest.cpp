// The game's flow through the gloam command: the tour saves, a second run with the same
// preference file continues from the saved scene; quitting from the menu; links handed to a
// handler program; database problems reported by check.
#include "CommandSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace gloam::test;

namespace {

// Plays the game from start to exit as a separate process and then inspects what it left behind:
// its output, its JSON dump, the preference store, or files written by a link handler. Runs that
// must share state are given the same --prefs path and take place one after the other; the link
// tests keep preferences in memory instead. Input scripts click objects by path at a set time, so
// a run's --seconds must reach past the last click and whatever should follow it. Each test works
// in its own temporary folder.
json ReadJson(const std::string& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// Returns the first object with this path, or null. The pointer goes into the dump itself, so the
// dump must outlive it; "objects" must be present, since a const lookup cannot add it.
const json* FindObject(const json& dump, const std::string& path) {
    for (const json& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

// The number a save text holds for the story's level counter.
int LevelsEntered(const std::string& saveText) {
    // stoi starts right behind the key and stops at the first character that is no digit, so a
    // text with ["LevelsEntered"]=2, gives 2. A text without the key gives -1.
    const std::string key = R"(["LevelsEntered"]=)";
    const size_t at = saveText.find(key);
    return at == std::string::npos ? -1 : std::stoi(saveText.substr(at + key.size()));
}

TEST(FlowCommand, ASecondRunWithTheSamePreferencesContinuesFromTheSavedScene) {
    TempDir d;
    const std::string prefs = d / "prefs.sqlite";
    Result tour = Gloam("run " + kContent + " --quiet --input " + kContent + "/tour.json --prefs " +
                        prefs + " --seconds 33.5");
    ASSERT_EQ(tour.code, 0) << tour.out;
    EXPECT_NE(tour.out.find("scene now: Level2"), std::string::npos) << tour.out;
    EXPECT_NE(tour.out.find("0 warnings, 0 errors"), std::string::npos) << tour.out;
    // The later checks compare against this text, so a tour that saved something else stops the
    // test here.
    const std::string tourSave = Gloam("prefs --prefs " + prefs + " get savedgame").out;
    ASSERT_NE(tourSave.find(R"(["SavedLevelName"]="Level2")"), std::string::npos) << tourSave;
    ASSERT_NE(tourSave.find(R"(["Deaths"]=0)"), std::string::npos) << "the death is not saved";

    // With the click at 0.5 s, a run of 2.5 s leaves two seconds for the resume and for the save
    // that Level2 makes a second later.
    d.Write("continue.json", R"([{"at": 0.5, "click": "/Menu/Continue"}])");
    Result again =
        Gloam("run " + kContent + " --quiet --input " + (d / "continue.json") + " --prefs " +
              prefs + " --seconds 2.5 --trace " + (d / "t.jsonl") + " --dump " + (d / "dump.json"));
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("scene now: Level2"), std::string::npos) << again.out;
    const json dump = ReadJson(d / "dump.json");
    const json* player = FindObject(dump, "/Player");
    ASSERT_NE(player, nullptr);
    // Continue is the only input of this run, so the position must come from the save. The three
    // numbers are exact in binary, which lets them be compared without a tolerance.
    EXPECT_EQ((*player)["position"], json::array({0.0, 1.0, 1.5})) << "where the tour saved";
    // The flashlight the player switched on in Level1 came down the stairs on, was saved on
    // and is on again.
    const std::string torch = dump["prefs"]["savedgame"].get<std::string>();
    EXPECT_NE(torch.find(R"(["Flashlight"]="on")"), std::string::npos) << torch;
    const json* camera = FindObject(dump, "/Player/Camera");
    ASSERT_NE(camera, nullptr);
    // Stays false when the camera has no Light at all, so a missing component fails the test just
    // as a switched-off one does.
    bool lit = false;
    for (const json& c : (*camera)["components"])
        if (c.value("type", "") == "Light") lit = c.value("enabled", false);
    EXPECT_TRUE(lit) << camera->dump();

    // Level2 saved again a second after the resume, its story having run once more: the state
    // it carried over is in that text.
    const std::string saved = dump["prefs"]["savedgame"].get<std::string>();
    // If the tour saved 2, this looks for 3. The other parts could also be found in the tour's own
    // text; the raised counter shows that the slot was written again.
    const std::string entered =
        R"(["LevelsEntered"]=)" + std::to_string(LevelsEntered(tourSave) + 1);
    for (const std::string& part :
         {entered, std::string(R"(["HeardWhisper"]=true)"), std::string(R"(["Deaths"]=0)"),
          std::string(R"(["SavedLevelName"]="Level2")"),
          std::string(R"(["Name"]="Escape the house",["State"]="active")")})
        EXPECT_NE(saved.find(part), std::string::npos) << part << "\n" << saved;
}

// The save a second into Level1 finds the store locked by another process to the end: the
// run closes the store after the scene, and says what it could not write.
TEST(FlowCommand, ASaveThatALockKeepsOutToTheEndIsReportedAsLost) {
    TempDir d;
    const std::string prefs = d / "prefs.sqlite";
    // Gloam uses the store once and exits before the lock is taken, so the locked run is not the
    // first to open it.
    ASSERT_EQ(Gloam("run " + kContent + " --quiet --frames 1 --prefs " + prefs).code, 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(prefs.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes SQLite's write lock at once, though nothing is written; a plain BEGIN would
    // wait for the first statement and keep nobody out.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Result run =
        Gloam("run " + kContent + " --quiet --scene Level1 --seconds 1.5 --prefs " + prefs);
    // Must stay behind the run: releasing the lock earlier could let the delayed save through, and
    // nothing would be lost.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NE(run.out.find("could not be written and are lost"), std::string::npos) << run.out;
}

TEST(FlowCommand, QuitFromTheMenuEndsTheRunAfterTheFrameAndKeepsTheSlot) {
    TempDir d;
    const std::string prefs = d / "prefs.sqlite";
    // Starting a new game at 0.2 s leaves time for the save a second into Level1, which fills the
    // slot for the second half of the test.
    d.Write("save.json", R"([{"at": 0.2, "click": "/Menu/NewGame"}])");
    ASSERT_EQ(Gloam("run " + kContent + " --quiet --input " + (d / "save.json") + " --prefs " +
                    prefs + " --seconds 2")
                  .code,
              0);
    d.Write("quit.json", R"([{"at": 0.5, "click": "/Menu/Quit"}])");
    Result r = Gloam("run " + kContent + " --quiet --input " + (d / "quit.json") + " --prefs " +
                     prefs + " --seconds 5");
    ASSERT_EQ(r.code, 0) << r.out;
    // The click comes at 0.50 s, which at 60 frames a second is frame 30. A run that ignored it
    // would go on to 5 s, or 300 frames.
    EXPECT_NE(r.out.find("frames 30, real 0.50 s, game 0.50 s, ended by quit"), std::string::npos)
        << r.out;
    // Quitting from the menu must neither clear the slot nor save the menu over it.
    Result slot = Gloam("prefs --prefs " + prefs + " get savedgame");
    EXPECT_EQ(slot.code, 0) << slot.out;
    EXPECT_NE(slot.out.find(R"(["SavedLevelName"]="Level1")"), std::string::npos) << slot.out;
}

TEST(FlowCommand, ALinkReachesTheHandlerAsOneArgumentWithNoShellBetween) {
    TempDir d;
    // A shell would split this at the space, cut it at the & and the semicolon, strip the single
    // quotes and run the touch. The file pwned would then give it away.
    const std::string link = "https://example.org/a b?x=1&y=$(touch " + (d / "pwned") + ");'q'";
    d.Write("game.json", R"({"title": "T", "scenes": ["Menu"]})");
    // Built as json rather than as text so that dump() escapes whatever the link contains.
    d.Write("scenes/Menu.json",
            json{{"name", "Menu"},
                 {"objects",
                  json::array(
                      {{{"name", "Link"},
                        {"components", json::array({{{"type", "WidgetButton"}},
                                                    {{"type", "OpenURL"}, {"openURL", link}}})}}})}}
                .dump());
    // Writes the argument count and the first argument on a line each, next to the script itself,
    // so the result does not depend on the directory the handler is started in.
    d.Write("handler.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/got\"\n");
    // The handler is started as a program, so the file needs execute permission.
    fs::permissions(d.path / "handler.sh", fs::perms::owner_all);
    d.Write("input.json", R"([{"at": 0.1, "click": "/Link"}])");
    Result r = Gloam("run " + d.path.string() + " --quiet --memory-prefs --seconds 0.5 --input " +
                     (d / "input.json") + " --url-handler " + (d / "handler.sh"));
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream got(d / "got");
    std::string count, received;
    std::getline(got, count);
    std::getline(got, received);
    // A link split at its space would raise this count, even if the first piece looked right.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(received, link);
    EXPECT_FALSE(fs::exists(d.path / "pwned"));
}

// A menu with one link button, an input script clicking it, and a handler script.
struct LinkGame {
    TempDir d;
    // The handler is the body of a sh script and is placed behind the #! line as it stands, so it
    // must bring its own line end.
    explicit LinkGame(const std::string& link, const std::string& handler) {
        d.Write("game.json", R"({"title": "T", "scenes": ["Menu"]})");
        d.Write("scenes/Menu.json",
                json{{"name", "Menu"},
                     {"objects",
                      json::array({{{"name", "Link"},
                                    {"components",
                                     json::array({{{"type", "WidgetButton"}},
                                                  {{"type", "OpenURL"}, {"openURL", link}}})}}})}}
                    .dump());
        d.Write("handler.sh", "#!/bin/sh\n" + handler);
        fs::permissions(d.path / "handler.sh", fs::perms::owner_all);
        d.Write("input.json", R"([{"at": 0.1, "click": "/Link"}])");
    }
    // Runs without --quiet, as one caller searches the output for the warning about a refused
    // link.
    Result Run() {
        return Gloam("run " + d.path.string() + " --memory-prefs --seconds 0.5 --input " +
                     (d / "input.json") + " --url-handler " + (d / "handler.sh"));
    }
};

TEST(FlowCommand, TheGameDoesNotWaitForTheLinkHandler) {
    // The handler lets go of the run's output, so only the run itself is waited for here.
    LinkGame g("https://example.org/", "exec >/dev/null 2>&1; touch \"$(dirname \"$0\")/started\"; "
                                       "sleep 3; "
                                       "touch \"$(dirname \"$0\")/finished\"\n");
    Result r = g.Run();
    ASSERT_EQ(r.code, 0) << r.out;
    // The handler sleeps 3 s between its two files while the run lasts 0.5 s, so "finished" could
    // exist by now only if the run had waited.
    EXPECT_TRUE(fs::exists(g.d.path / "started"));
    EXPECT_FALSE(fs::exists(g.d.path / "finished")) << "the run waited for the handler";
}

TEST(FlowCommand, OnlyWebAndMailLinksReachTheHandler) {
    // The scheme is matched whatever its case, as HTTP shows. Refused are texts that a handler
    // could take for options, other schemes, a scheme with nothing behind it and an address
    // without one.
    const struct {
        std::string link;
        bool opened;
    } cases[] = {
        {"https://example.org/a", true},
        {"HTTP://example.org", true},
        {"mailto:team@example.org", true},
        {"--help", false},
        {"-o/tmp/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:", false},
        {"example.org", false},
    };
    for (const auto& c : cases) {
        // A new folder for each link, so that a "got" left by an accepted link cannot count for
        // the next.
        LinkGame g(c.link, "printf '%s\\n' \"$1\" > \"$(dirname \"$0\")/got\"\n");
        Result r = g.Run();
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(fs::exists(g.d.path / "got"), c.opened) << c.link;
        const bool warned =
            r.out.find("The link '" + c.link + "' was not opened") != std::string::npos;
        // Exactly one of the two must happen: the link reaches the handler, or the output names it
        // as not opened.
        EXPECT_EQ(warned, !c.opened) << c.link << "\n" << r.out;
    }
}

TEST(FlowCommand, CheckReportsDialogueDatabaseProblemsByFileAndPointer) {
    struct Case {
        const char* what;
        std::string databases; // game.json's "databases"
        std::string file;      // dialogue/main.json, when written
        const char* problem;
    };
    // An empty file text means that no database is written. The third case needs that for its
    // missing file, and the fourth names no path at all.
    const Case cases[] = {
        {"a value of the wrong type", R"({"main": "dialogue/main.json"})",
         R"({"name": "main", "variables": [{"name": "X", "value": [1]}]})",
         "dialogue/main.json: /variables/0/value: expected a bool, number or text"},
        {"an unknown quest state", R"({"main": "dialogue/main.json"})",
         R"({"name": "main", "quests": [{"name": "Q", "state": "done"}]})",
         "dialogue/main.json: /quests/0/state: expected a quest state"},
        {"a missing file", R"({"main": "dialogue/gone.json"})", "",
         "dialogue/gone.json: /: not found in the game folder"},
        {"no file named", R"({"main": {}})", "",
         "game.json: /assets/databases/main: expected the database file's path"},
    };
    for (const Case& c : cases) {
        TempDir d;
        // The databases text is pasted in unquoted, so each case must supply valid JSON.
        d.Write("game.json",
                R"({"title": "T", "scenes": ["A"], "assets": {"databases": )" + c.databases + "}}");
        // The game lists scene A, so it has to exist, or its absence would be a problem of its
        // own.
        d.Write("scenes/A.json", R"({"name": "A", "objects": []})");
        if (!c.file.empty()) d.Write("dialogue/main.json", c.file);
        Result r = Gloam("check " + d.path.string());
        EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.problem), std::string::npos) << c.what << "\n" << r.out;
    }
}

} // namespace
