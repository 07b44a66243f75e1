// The gloam command end to end: run with an input script, the trace and the dump, check's
// exit codes, and the prefs subcommands.
#include "CommandSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace gloam::test;

namespace {

// Parses one JSON document per line, the form of the trace file. A file that can't be opened gives
// an empty vector, so a caller must check for that. A blank or broken line makes json::parse
// throw, which fails the test that called.
std::vector<json> ReadLines(const std::string& file) {
    std::ifstream in(file);
    std::vector<json> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(json::parse(line));
    return out;
}

} // namespace

TEST(Command, CheckPassesOnTheBundledGame) {
    Result r = Gloam("check " + kContent);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("no problems"), std::string::npos);
}

// The good scene A must still be read after the bad list entry, because the messages about its
// objects are expected from the same run.
TEST(Command, CheckFailsWithEveryProblemNamed) {
    TempDir d;
    fs::create_directories(d.path / "scenes");
    // The second entry, "../B", is the one reported at /scenes/1. It must not count as a scene:
    // the message about 'Aa' lists just A as known.
    std::ofstream(d / "game.json") << R"({"title": "T", "scenes": ["A", "../B"]})";
    // Object X is /objects/0 and Y is /objects/1. In Y, LoadLevelAsync is component 0, whose
    // newSceneName misses A by one letter, and the misspelled HealthControler is component 1.
    std::ofstream(d / "scenes/A.json")
        << R"({"name": "A", "objects": [{"name": "X", "components": [{"type": "Nope"}]},
              {"name": "Y", "components": [{"type": "LoadLevelAsync", "newSceneName": "Aa"},
                                           {"type": "HealthControler"}]}]})";
    Result r = Gloam("check " + d.path.string());
    // The newline at the end of the pattern pins the suggestion as the last thing on its line.
    EXPECT_NE(r.out.find("scenes/A.json: /objects/1/components/0/newSceneName: no scene named 'Aa' "
                         "in the game's list (the scenes: A); did you mean 'A'?\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("/objects/1/components/1/type: unknown component type 'HealthControler'; "
                         "did you mean 'HealthController'?\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("game.json: /scenes/1:"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("scenes/A.json: /objects/0/components/0/type: unknown component type 'Nope'"),
        std::string::npos)
        << r.out;
}

TEST(Command, RunPlaysAnInputScriptAndWritesTraceAndDump) {
    TempDir d;
    // Game time is stopped from 0.1 s to 0.5 s of real time, so a run of 1 s leaves 1 - 0.4 = 0.6
    // s on the game clock. The tolerance used at the end, 0.02 s, is a little over one frame of
    // 1/60 s.
    std::ofstream(d / "input.json") << R"([{"at": 0.1, "timeScale": 0}, {"at": 0.5, "timeScale": 1},
        {"at": 0.6, "teleport": {"object": "/Lamp", "position": [1, 2, 3]}}])";
    Result r =
        Gloam("run " + kContent + " --scene Start --seconds 1 --input " + (d / "input.json") +
              " --memory-prefs --quiet --trace " + (d / "t.jsonl") + " --dump " + (d / "d.json"));
    // The checks below read the files this run writes, so the test stops here if it failed.
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("frames 60"), std::string::npos) << r.out;
    auto lines = ReadLines(d / "t.jsonl");
    // Must stop the test when the trace is empty: front() on an empty vector is undefined, and the
    // loop would pass without checking a line.
    ASSERT_FALSE(lines.empty());
    for (auto& l : lines) {
        EXPECT_TRUE(l.contains("f") && l.contains("t") && l.contains("gt") && l.contains("ev"))
            << l.dump();
    }
    EXPECT_EQ(lines.front()["ev"], "scene.load");
    json dump = json::parse(std::ifstream(d / "d.json"));
    bool found = false;
    for (auto& o : dump["objects"])
        if (o["path"] == "/Lamp") {
            found = true;
            // The JSON library compares numbers by value, so a whole number in the dump would
            // equal 1.0 as well.
            EXPECT_EQ(o["position"], json({1.0, 2.0, 3.0}));
        }
    // Without this the loop would pass silently on a dump that has no /Lamp.
    EXPECT_TRUE(found);
    // Game time stood still for 0.4 s of the run.
    EXPECT_NEAR(dump["time"].get<double>(), 0.6, 0.02);
}

// A full disk (the /dev/full device fails every write): the picture and the trace are said
// not to be written, and the command fails, instead of a success and an empty file.
TEST(Command, WritesThatAFullDiskRefusesFailTheCommandWithAMessage) {
    struct stat full {};
    // The test needs a real character device. Where there is none, an ordinary file of that name
    // would accept the writes, so the test is skipped.
    if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "no /dev/full";
    // The GL driver behind the headless context keeps allocations to the end, which the
    // sanitizer build would report as leaks and turn into its own exit code.
    const Result shot =
        RunCommand("ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 " + kGloam + " shot " + kContent +
                   " --scene MainMenu --seconds 0.2 --out /dev/full");
    EXPECT_EQ(shot.code, 2) << shot.out;
    // The text in brackets is the system's own message for a full device, so the command has to
    // pass the cause on and not just report a failure.
    EXPECT_NE(shot.out.find("can't write the picture '/dev/full' (No space left on device)"),
              std::string::npos)
        << shot.out;
    const Result run = Gloam("run " + kContent + " --quiet --seconds 0.2 --trace /dev/full");
    EXPECT_EQ(run.code, 2) << run.out;
    EXPECT_NE(run.out.find("the trace file '/dev/full' could not be written"), std::string::npos)
        << run.out;
    // Looks at the device again after both commands. A program that writes a temporary file and
    // renames it over the target would put a regular file in its place, and later tests on the
    // machine would then find no full disk.
    ASSERT_EQ(stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode)) << "the device was replaced";
}

// A script that can't be accepted gives exit code 2, an unknown scene gives 1.
TEST(Command, ABadInputScriptOrUnknownSceneEndsTheRunWithAnError) {
    TempDir d;
    std::ofstream(d / "input.json") << R"([{"at": 1, "jump": true}])";
    Result bad =
        Gloam("run " + kContent + " --frames 1 --memory-prefs --input " + (d / "input.json"));
    EXPECT_EQ(bad.code, 2) << bad.out;
    EXPECT_NE(bad.out.find("/0/jump: unknown event 'jump'"), std::string::npos) << bad.out;
    // 1e300 is valid JSON and a finite number, so it gets past the parser and has to be caught by
    // the range check on "at".
    d.Write("late.json", R"([{"at": 1e300, "press": "Fire1"}])");
    Result late = Gloam("run " + kContent + " --memory-prefs --input " + (d / "late.json"));
    EXPECT_EQ(late.code, 2) << late.out;
    EXPECT_NE(
        late.out.find("/0/at: every event needs \"at\": seconds of real time, from 0 to 1000000"),
        std::string::npos)
        << late.out;
    Result unknown = Gloam("run " + kContent + " --frames 1 --memory-prefs --scene ../etc");
    EXPECT_EQ(unknown.code, 1) << unknown.out;
}

TEST(Command, CheckFollowsAnInputScriptsNamesIntoTheGame) {
    TempDir d;
    // Events 0 to 3 hold one misspelling each and the last event is right, which is why the count
    // expected below is 4. Event 2 names an existing object, so just its operation is at fault.
    d.Write("input.json", R"([{"at": 0, "press": "Intreact"},
        {"at": 0, "call": {"object": "/GateSwich", "op": "opendoor"}},
        {"at": 0, "call": {"object": "/GateSwitch", "op": "opendor"}},
        {"at": 0, "load": "Levl1"},
        {"at": 0, "click": "/GateSwitch"}])");
    Result r = Gloam("check " + kContent + " --input " + (d / "input.json"));
    EXPECT_EQ(r.code, 1) << r.out;
    const std::string file = d / "input.json";
    // The patterns stop where the lists of buttons, operations and scenes begin, so that adding to
    // the bundled game doesn't break the test. The suggestion that follows the scene list is
    // checked on its own after the loop.
    for (const std::string& expected :
         {file + ": /0/press: no component reads a button named 'Intreact'; did you mean "
                 "'Interact'? (the buttons: ",
          file + ": /1/call/object: no object at '/GateSwich' in any scene or template; did you "
                 "mean '/GateSwitch'",
          file + ": /2/call/op: no component of '/GateSwitch' answers the operation 'opendor'; "
                 "did you mean 'opendoor'? (its operations: ",
          file + ": /3/load: no scene named 'Levl1' in the game's list (the scenes: MainMenu, "})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_NE(r.out.find("); did you mean 'Level1'?\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("gloam check: 4 problem(s)"), std::string::npos) << r.out;
    // The counterpart to the bad script: the input script that comes with the game must pass the
    // same check.
    EXPECT_EQ(Gloam("check " + kContent + " --input " + kContent + "/tour.json").code, 0);
}

TEST(Command, CheckReportsWhatComponentsLackWithTheTextTheyLogWhenRun) {
    TempDir d;
    d.Write("game.json", R"({"title": "T", "scenes": ["A"]})");
    // Each object carries one component and nothing that component depends on, so objects 0, 1 and
    // 2 each give one message.
    d.Write("scenes/A.json", R"({"name": "A", "objects": [
        {"name": "Door", "components": [{"type": "AnimationDoorScript"}]},
        {"name": "Pickup", "components": [{"type": "PickupWeapons"}]},
        {"name": "Label", "components": [{"type": "LocalizeWidgetLabel"}]}]})");
    Result check = Gloam("check " + d.path.string());
    EXPECT_EQ(check.code, 1) << check.out;
    // These three texts are compared with the output of check and again with that of run, so a
    // change of wording in one place alone fails the test.
    const std::string door =
        "AnimationDoorScript on /Door will not move: it lacks an Animation component, an "
        "AudioSource, a BoxCollider, _Animation.OpenAnimation, _Animation.CloseAnimation, "
        "Audio.OpenAuido, Audio.CloseAuido (the door's object needs an Animation holding both "
        "clips, an AudioSource and a BoxCollider, and the door both clips and both sounds)";
    const std::string pickup =
        "PickupWeapons on /Pickup: weapon1 and weapon are unset or already removed; set both "
        "weapon objects";
    const std::string label = "LocalizeWidgetLabel did not find a WidgetLabel on SceneObject Label";
    EXPECT_NE(check.out.find("scenes/A.json: /objects/0/components/0: " + door + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("scenes/A.json: /objects/1/components/0: " + pickup + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("scenes/A.json: /objects/2/components/0: " + label + "\n"),
              std::string::npos)
        << check.out;
    // The runtime checks stay, with the same texts.
    d.Write("input.json", R"([{"at": 0.05, "call": {"object": "/Pickup", "op": "PickupWeapon"}}])");
    // At 60 frames a second, 6 frames last 0.1 s, so the call at 0.05 s falls inside the run. A
    // shorter run would end before the event.
    Result run = Gloam("run " + d.path.string() + " --frames 6 --memory-prefs --input " +
                       (d / "input.json"));
    for (const std::string& text : {door, pickup, label})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

TEST(Command, StrictRunsUnknownStartScenesAndMissingStores) {
    TempDir d;
    // No object has this path, so the click logs the one error that the strict run counts.
    d.Write("input.json", R"([{"at": 0.05, "click": "/Nobody"}])");
    const std::string run =
        "run " + kContent + " --frames 10 --memory-prefs --input " + (d / "input.json");
    EXPECT_EQ(Gloam(run).code, 0) << "an error alone does not fail a plain run";
    // The arguments are those of the plain run plus --strict, so the different exit code can come
    // from that option alone.
    Result strict = Gloam(run + " --strict");
    EXPECT_EQ(strict.code, 1) << strict.out;
    EXPECT_NE(strict.out.find("gloam run: the run logged 1 error(s); failing as --strict asks"),
              std::string::npos)
        << strict.out;
    // The strict option must not fail a run that logs no errors.
    EXPECT_EQ(Gloam("run " + kContent + " --frames 2 --memory-prefs --quiet --strict").code, 0);

    Result scene = Gloam("run " + kContent + " --frames 1 --memory-prefs --scene MainMenus");
    EXPECT_EQ(scene.code, 1) << scene.out;
    // The message is checked in two pieces, its start and its end, because the scene list between
    // them grows with the bundled game.
    EXPECT_NE(
        scene.out.find("gloam run: no scene named 'MainMenus' (the scenes: MainMenu, Start, "),
        std::string::npos)
        << scene.out;
    EXPECT_NE(scene.out.find("); did you mean 'MainMenu'?\n"), std::string::npos) << scene.out;

    const std::string store = d / "none.sqlite";
    // Each action starts with a space because it is appended straight after the store's path.
    for (const char* action : {" list", " get Volume"}) {
        Result r = Gloam("prefs --prefs " + store + action);
        EXPECT_EQ(r.code, 1) << action;
        EXPECT_EQ(r.out, "gloam prefs: no preference store at " + store + "\n") << action;
        // Asking about a missing store must not create one, as opening a database file easily
        // does. It would also make the second action find a store and fail.
        EXPECT_FALSE(fs::exists(store)) << action;
    }
}

TEST(Command, PrefsListsGetsAndDeletesWhatARunStored) {
    TempDir d;
    // The run has to create the store first: without one, list and get would fail with code 1 for
    // a different reason than the one tested here.
    const std::string store = d / "prefs.sqlite";
    // The prefs command reads a store written by the engine.
    ASSERT_EQ(Gloam("run " + kContent + " --frames 2 --quiet --prefs " + store).code, 0);
    Result list = Gloam("prefs --prefs " + store + " list");
    EXPECT_EQ(list.code, 0) << list.out;
    // A key that isn't stored gives code 1, though the store itself can be read.
    Result missing = Gloam("prefs --prefs " + store + " get nothing-here");
    EXPECT_EQ(missing.code, 1);
    Result wipe = Gloam("prefs --prefs " + store + " delete-all");
    EXPECT_EQ(wipe.code, 0) << wipe.out;
    // Empty output shows that nothing is left, not even a heading line.
    EXPECT_EQ(Gloam("prefs --prefs " + store + " list").out, "");
}

TEST(Command, BytesThatAreNotUtf8AreWrittenEscapedByEveryPrinterAndKeptAsTheyAre) {
    // A game script stores bytes that are not UTF-8; the save text keeps them as they are.
    TempDir d;
    d.Write("game/game.json", R"({"title": "T", "scenes": ["A"]})");
    // The bytes pass through two layers of escapes. JSON turns the doubled backslashes into single
    // ones, so Lua sees 'caf\233\255', and Lua reads these as decimal codes: 233 is 0xE9 and 255
    // is 0xFF. The byte 0xFF can't occur in UTF-8 text.
    d.Write("game/scenes/A.json", R"({"name": "A", "objects": [
        {"name": "Talkwork", "components": [{"type": "TalkworkController"}]},
        {"name": "Script", "components": [
            {"type": "RunLuaAfterDelay", "luaCode": "Variable['Bytes'] = 'caf\\233\\255'"},
            {"type": "SaveOnStart", "savedGameName": "savedgame"}]}]})");
    const std::string store = d / "prefs.sqlite";
    Result run = Gloam("run " + (d / "game") + " --seconds 1.5 --quiet --prefs " + store +
                       " --trace " + (d / "t.jsonl") + " --dump " + (d / "d.json"));
    ASSERT_EQ(run.code, 0) << run.out;
    // Storing such bytes is allowed, so it must not log a warning either.
    EXPECT_NE(run.out.find("0 warnings, 0 errors"), std::string::npos) << run.out;
    // A raw string: backslash, x, e, 9 as four characters, not the byte. It is compared with
    // values that the JSON parser has already unescaped, so it has single backslashes.
    const std::string escaped = R"(caf\xe9\xff)";
    // Counts the matching lines, so that a trace without the event fails instead of skipping the
    // check in the loop.
    int sets = 0;
    for (const json& line : ReadLines(d / "t.jsonl"))
        if (line["ev"] == "prefs.set" && line["key"] == "savedgame") {
            ++sets;
            EXPECT_NE(line["value"].get<std::string>().find(escaped), std::string::npos);
        }
    EXPECT_EQ(sets, 1);
    const json dump = json::parse(std::ifstream(d / "d.json"));
    EXPECT_NE(dump["prefs"]["savedgame"].get<std::string>().find(escaped), std::string::npos);

    Result list = Gloam("prefs --prefs " + store + " list");
    EXPECT_EQ(list.code, 0) << list.out;
    // This output is searched as printed, without a JSON parser in between, so the backslashes are
    // expected doubled.
    EXPECT_NE(list.out.find(R"(caf\\xe9\\xff)"), std::string::npos) << list.out;
    Result get = Gloam("prefs --prefs " + store + " get savedgame");
    EXPECT_EQ(get.code, 0);
    // An ordinary string, unlike the raw ones above, so \xe9 and \xff are single bytes here.
    // Unlike list, get must give the value back unchanged.
    EXPECT_NE(get.out.find("caf\xe9\xff"), std::string::npos) << "the stored bytes themselves";
}

TEST(Command, FilesOutsideTheFolderSpecialFilesAndHugeFilesAreRefusedWithTheirName) {
    struct Case {
        const char* what;
        // Runs after the valid game is written and before check, and changes it into the case
        // being tested.
        std::function<void(const TempDir&)> make; // given the folder with game/ and outside/
        const char* problem;
    };
    // An ASSERT returns from the lambda alone, not from the test, which then goes on to run check.
    // Opening a pipe for reading waits until someone writes to it, so a check that opened one of
    // these would hang.
    const auto fifo = [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); };
    const auto sparse = [](const std::string& file, std::uintmax_t bytes) {
        // The file must exist before it can be resized. What lies past the "[" reads as zero
        // bytes.
        std::ofstream(file) << "[";
        fs::resize_file(file, bytes); // no disk space taken
    };
    const Case cases[] = {
        {"a scene linked to a file outside",
         [](const TempDir& d) {
             // The scene has to go first, since creating a link fails when the name is taken.
             fs::remove(d.path / "game/scenes/A.json");
             fs::create_symlink(d.path / "outside/A.json", d.path / "game/scenes/A.json");
         },
         "scenes/A.json: /: leads outside the game folder"},
        {"a scenes folder linked to a folder outside",
         [](const TempDir& d) {
             fs::remove_all(d.path / "game/scenes");
             fs::create_directory_symlink(d.path / "outside", d.path / "game/scenes");
         },
         "scenes/A.json: /: leads outside the game folder"},
        {"a scene linked to a device",
         [](const TempDir& d) {
             // The target is both outside the folder and not a regular file. The message expected
             // is the one about the folder, so the place is judged before the kind of file.
             // Reading /dev/zero would never reach an end.
             fs::remove(d.path / "game/scenes/A.json");
             fs::create_symlink("/dev/zero", d.path / "game/scenes/A.json");
         },
         "scenes/A.json: /: leads outside the game folder"},
        {"a scene that is a pipe",
         [&](const TempDir& d) {
             // mkfifo fails on an existing name too, so the scene is removed here. The pipes in
             // the cases below take names that nothing holds yet.
             fs::remove(d.path / "game/scenes/A.json");
             fifo(d / "game/scenes/A.json");
         },
         "scenes/A.json: /: is not a regular file"},
        {"a template that is a pipe", [&](const TempDir& d) { fifo(d / "game/templates/T.json"); },
         "templates/T.json: /: is not a regular file"},
        {"a sound that is a pipe", [&](const TempDir& d) { fifo(d / "game/audio/a.wav"); },
         "'audio/a.wav': is not a regular file"},
        {"a database that is a pipe",
         [&](const TempDir& d) { fifo(d / "game/dialogue/main.json"); },
         "dialogue/main.json: /: is not a regular file"},
        {"a 500 MB scene",
         [&](const TempDir& d) { sparse(d / "game/scenes/A.json", std::uintmax_t{500} << 20); },
         "scenes/A.json: /: is 500 MB; the game reads files of at most 16 MB"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the links and pipes of one don't reach the next.
        TempDir d;
        // The template, sound and database are listed but not written here; three of the cases add
        // one of them as a pipe. The test therefore looks for the case's own message within the
        // output and doesn't compare the whole of it.
        d.Write("game/game.json", R"({"title": "T", "scenes": ["A"], "assets": {
            "templates": {"T": "templates/T.json"}, "audio": {"a": {"file": "audio/a.wav"}},
            "databases": {"main": "dialogue/main.json"}}})");
        d.Write("game/scenes/A.json", R"({"name": "A", "objects": []})");
        // The same valid scene as the one inside, so a refusal can't be due to its content, just
        // to where it lies.
        d.Write("outside/A.json", R"({"name": "A", "objects": []})");
        // mkfifo doesn't create parent folders, so they must be there before make runs.
        fs::create_directories(d.path / "game/templates");
        fs::create_directories(d.path / "game/audio");
        fs::create_directories(d.path / "game/dialogue");
        c.make(d);
        Result r = Gloam("check " + (d / "game"));
        EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.problem), std::string::npos) << c.what << "\n" << r.out;
    }
}

TEST(Command, AnInputScriptTooLargeToReadIsRefusedWithItsName) {
    TempDir d;
    // Ten million events would be over 200 MB of text.
    std::ofstream(d / "input.json") << "[";
    // 220 << 20 is 230686720 bytes, which the message gives as 220 MB: a megabyte here is 2^20
    // bytes.
    fs::resize_file(d / "input.json", std::uintmax_t{220} << 20);
    Result r = Gloam("run " + kContent + " --memory-prefs --input " + (d / "input.json"));
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(
        r.out.find(d / "input.json" + ": /: is 220 MB; the game reads files of at most 16 MB"),
        std::string::npos)
        << r.out;
}

TEST(Command, ADamagedStoreDoesNotStopTheGameAndDeleteAllMovesItAside) {
    TempDir d;
    const std::string store = d / "prefs.sqlite";
    // Kept in a variable because the file moved aside is compared with it byte for byte at the
    // end.
    const std::string bytes = "language=ru\nthis is not a preference store\n";
    d.Write("prefs.sqlite", bytes);
    Result run = Gloam("run " + kContent + " --frames 2 --prefs " + store);
    EXPECT_EQ(run.code, 0) << run.out;
    // The warning has to name the store and the exact command that clears it, so a player can act
    // on it.
    EXPECT_NE(run.out.find(store), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("gloam prefs --prefs " + store + " delete-all"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 warnings"), std::string::npos) << run.out;
    Result list = Gloam("prefs --prefs " + store + " list");
    // Unlike the game, list can't go on without a readable store and fails.
    EXPECT_EQ(list.code, 1) << list.out;

    Result wipe = Gloam("prefs --prefs " + store + " delete-all");
    EXPECT_EQ(wipe.code, 0) << wipe.out;
    EXPECT_NE(wipe.out.find("moved to " + store + ".damaged-1"), std::string::npos) << wipe.out;
    // The copy must equal the original bytes, which also shows that neither the run nor list
    // changed the damaged file. If it were missing, the string would be empty and the comparison
    // would fail.
    std::ifstream kept(store + ".damaged-1", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);
    // A missing store would give code 1, so success means that delete-all left a usable one
    // behind.
    EXPECT_EQ(Gloam("prefs --prefs " + store + " list").code, 0);
    Result again = Gloam("run " + kContent + " --frames 2 --quiet --prefs " + store);
    EXPECT_NE(again.out.find("0 warnings"), std::string::npos) << again.out;
}

TEST(Command, RunLengthsAndTimeScalesThatCannotBeCountedAreRefused) {
    TempDir d;
    // The limit is 1000000 s and is reached in different ways: 2e6 is twice that, and 200000000
    // frames of 0.01 s also make 2000000 s. 1e308 is still a finite double, and the largest frame
    // count still fits in 64 bits, so neither is caught merely by failing to parse.
    for (const char* args : {"--seconds 1e308", "--seconds inf", "--seconds 2e6",
                             "--frames 9000000000000000000", "--frames 200000000 --dt 0.01"}) {
        Result r = Gloam("run " + kContent + " --memory-prefs --quiet " + args);
        EXPECT_EQ(r.code, 2) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("1000000 seconds (about 11 days)"), std::string::npos) << args << "\n"
                                                                                    << r.out;
    }
    // Again a finite number, so the limit of 100 has to catch it, not the JSON parser.
    d.Write("fast.json", R"([{"at": 0.5, "timeScale": 1e308}])");
    Result fast = Gloam("run " + kContent + " --memory-prefs --input " + (d / "fast.json"));
    EXPECT_EQ(fast.code, 2) << fast.out;
    EXPECT_NE(fast.out.find("/0/timeScale: the time scale must be a number from 0 (time "
                            "stopped) to 100"),
              std::string::npos)
        << fast.out;
}

TEST(Command, CheckReportsAClipShorterThanTheEngineCanPlay) {
    TempDir d;
    fs::create_directories(d.path / "scenes");
    // The clip blink, at 1e-9 s, is below the limit of 0.001 s, while wave, at 0.5 s, is well
    // above it and serves as the control.
    std::ofstream(d / "game.json") << R"({"title": "T", "scenes": ["A"], "assets": {"animations":
        {"blink": {"length": 1e-9, "loop": true}, "wave": {"length": 0.5}}}})";
    std::ofstream(d / "scenes/A.json") << R"({"name": "A", "objects": []})";
    Result r = Gloam("check " + d.path.string());
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("game.json: /assets/animations/blink/length: the clip lasts less than "
                         "0.001 s"),
              std::string::npos)
        << r.out;
    // Equality with npos is meant here, unlike in the check above: the valid clip must not be
    // mentioned.
    EXPECT_EQ(r.out.find("wave"), std::string::npos) << r.out;
}
