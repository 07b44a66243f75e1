// The dialogue kit in scenes: one controller serving the game across loads, its database file,
// the save text with the persistent components, the level manager's resume, the player-state
// bridge and the scripts scenes run.
#include "kits/talkwork/KitScenes.h"
#include "kits/talkwork/LevelManager.h"
#include "kits/talkwork/PlayerStateBridge.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gloam;
using namespace gloam::test;
using talkwork::LuaValue;
using talkwork::ResetOption;

namespace {

// The object's name ends up in the save text's keys: in scene Cellar this crate records under
// "Cellar:/Crate:position" and, once destroyed, "Cellar:/Crate:destroyed". A changed name
// therefore has to change in the expected texts too.
json Crate(const std::string& name, json position) {
    return {{"name", name},
            {"position", std::move(position)},
            {"components", json::array({{{"type", "PersistentPositionData"}},
                                        {{"type", "PersistentDestructible"}}})}};
}

// Unlike a crate, the player is recorded under the plain key "Player", with the scene's name
// inside the value, as in "Cellar|7 0 1 ...". One record thus follows the player from scene to
// scene.
json PlayerObject(json position) {
    return {{"name", "Player"},
            {"tag", "Player"},
            {"position", std::move(position)},
            {"components", json::array({{{"type", "PersistentPlayerData"}}})}};
}

// A lamp that records its own active state, and a switch object recording another's.
json Lamps() {
    // Switch has a target, yet its record goes under its own path, "Cellar:/Switch:active", while
    // the state in it is Bulb's. Lamp has no target, so its path and its state belong to the same
    // object.
    return json::array(
        {{{"name", "Lamp"}, {"components", json::array({{{"type", "PersistentActiveData"}}})}},
         {{"name", "Bulb"}},
         {{"name", "Switch"},
          {"components", json::array({{{"type", "PersistentActiveData"}, {"target", "/Bulb"}}})}}});
}

// The database goes in while the game is being built, before a test adds scenes and calls Start. A
// test that wants another database calls AddDatabase again before Start.
struct KitGame {
    TestGame g{RegisterKits};
    KitGame() { AddDatabase(g); }
};

TEST(TalkworkController, TheFirstControllerServesEverySceneLoadedAfterIt) {
    KitGame k;
    // Both scenes bring a controller, so loading B makes two of them meet. Marker belongs to B
    // alone and proves that the load really took place before the controllers are compared.
    k.g.Scene("A", json::array({KitObject()}))
        .Scene("B", json::array({KitObject("", "Talkwork"), {{"name", "Marker"}}}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    // Kept as an address, because the later comparison must show that the very same controller
    // answers after the load, not an equal one. The value 3 differs from the database's 0, so a
    // store started afresh would be noticed.
    talkwork::TalkworkController* first = &Kit(k.g);
    first->RunText("Variable['Visits'] = 3");

    k.g.world().scenes().LoadSceneAsync("B");
    k.g.Step(2);
    ASSERT_NE(k.g.world().Find("/Marker"), nullptr);
    EXPECT_EQ(&Kit(k.g), first) << "the controller of scene A goes on serving";
    EXPECT_EQ(k.g.world().FindAll<talkwork::TalkworkController>().size(), 1u)
        << "scene B's controller removed itself";
    EXPECT_EQ(Var(k.g, "Visits"), LuaValue(3)) << "the state lives on across the load";
    EXPECT_EQ(first->gameObject().scene(), -1) << "kept out of the scenes that loads replace";
}

TEST(TalkworkController, ReportsABrokenDatabaseByFileAndPointerAndStartsEmpty) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"a value of the wrong type",
         R"({"name": "main", "variables": [{"name": "X", "value": []}]})",
         "dialogue/main.json: /variables/0/value: expected a bool, number or text"},
        {"text that is not JSON", "{\"name\": ", "dialogue/main.json: line 1"},
    };
    for (const Case& c : cases) {
        KitGame k;
        // KitGame's constructor has already added a working database. This second call puts the
        // case's text in its place, which is why it has to come before Start.
        AddDatabase(k.g, c.text);
        k.g.Scene("A", json::array({KitObject()}));
        ASSERT_TRUE(k.g.Start()) << c.what << k.g.ProblemText();
        k.g.Step();
        bool named = false;
        for (const auto& line : k.g.log().lines)
            named = named || (line.level == LogLevel::Error &&
                              line.text.find(c.message) != std::string::npos);
        EXPECT_TRUE(named) << c.what;
        EXPECT_TRUE(k.g.log().Contains(LogLevel::Error,
                                       "Talkwork: database 'main' did not load; the store "
                                       "starts empty"))
            << c.what;
        // Nil, not 0, is the sign of an empty store: with the usual database loaded, Visits would
        // exist and hold 0.
        EXPECT_TRUE(Var(k.g, "Visits").IsNil()) << c.what;
        EXPECT_TRUE(Kit(k.g).RunText("Variable['Y'] = 1")) << "the kit still works: " << c.what;
    }
}

TEST(SaveText, PersistentComponentsRecordFirstAndTakeTheirStateBackAfterApply) {
    KitGame k;
    json objects = Lamps();
    objects.push_back(KitObject());
    objects.push_back(Crate("Crate", {1, 0, 2}));
    objects.push_back(PlayerObject({0, 0, 0}));
    k.g.Scene("Cellar", objects);
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();

    // The coordinates are all exact in binary, so they can be compared with == after a trip
    // through text. The 30 degree turn is not, and is compared with a tolerance further down.
    k.g.Obj("/Crate").transform().SetPosition(Vec3(4, 0.5f, -2));
    k.g.Obj("/Crate").transform().SetEulerAngles(Vec3(0, 30, 0));
    k.g.Obj("/Player").transform().SetPosition(Vec3(7, 0, 1));
    k.g.Obj("/Lamp").SetActive(false);
    k.g.Obj("/Bulb").SetActive(false);
    Kit(k.g).RunText("Variable['Mood'] = 'scared'; SetQuestState('Escape', 'active')");
    const std::string text = Kit(k.g).GetSaveText();
    // The position and player fragments stop after the third coordinate and its space, because
    // rotation numbers follow there whose digits the test does not want to fix.
    EXPECT_NE(text.find(R"(["SavedLevelName"]="Cellar")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(["Cellar:/Crate:position"]="4 0.5 -2 )"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(["Cellar:/Lamp:active"]="inactive")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(["Cellar:/Switch:active"]="inactive")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(["Player"]="Cellar|7 0 1 )"), std::string::npos) << text;

    const Quat turned = k.g.Obj("/Crate").transform().rotation();
    // Everything recorded is now moved away from its saved state, store included. Without this the
    // checks after the apply would pass even if the apply did nothing.
    k.g.Obj("/Crate").transform().SetPositionAndRotation(Vec3(0), Identity());
    k.g.Obj("/Player").transform().SetPosition(Vec3(0));
    k.g.Obj("/Lamp").SetActive(true);
    k.g.Obj("/Bulb").SetActive(true);
    Kit(k.g).ResetDatabase(ResetOption::KeepLoadedDatabases);

    ASSERT_TRUE(Kit(k.g).ApplySaveText(text, ResetOption::KeepLoadedDatabases)) << text;
    EXPECT_EQ(k.g.Obj("/Crate").transform().position(), Vec3(4, 0.5f, -2));
    // A quaternion and its negation describe the same rotation, hence the absolute value. The dot
    // product of two equal unit quaternions is 1 or -1, so the result may fall short of 1 by a
    // millionth at the most.
    EXPECT_GT(std::abs(glm::dot(k.g.Obj("/Crate").transform().rotation(), turned)), 1 - 1e-6f)
        << "setting a rotation normalises it, so it comes back to within rounding";
    EXPECT_EQ(k.g.Obj("/Player").transform().position(), Vec3(7, 0, 1));
    EXPECT_FALSE(k.g.Obj("/Lamp").activeSelf()) << "a record of its own object";
    EXPECT_FALSE(k.g.Obj("/Bulb").activeSelf());
    EXPECT_EQ(Var(k.g, "Mood"), LuaValue("scared"));
    EXPECT_EQ(Kit(k.g).store().GetQuestState("Escape"), "active");
}

TEST(SaveText, RecordsAnObjectDestroyedDuringPlayButNotTheSceneBeingLeft) {
    KitGame k;
    k.g.Scene("Cellar",
              json::array({KitObject(), Crate("Crate", {1, 0, 2}), Crate("Barrel", {2, 0, 2})}))
        .Scene("Attic", json::array({KitObject()}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    // A frame passes between the destruction and the save text, and the record has to be there by
    // then. Barrel is left standing as the counterpart for the scene change below.
    k.g.world().Destroy(k.g.Obj("/Crate"));
    k.g.Step();
    const std::string inCellar = Kit(k.g).GetSaveText();
    EXPECT_NE(inCellar.find(R"(["Cellar:/Crate:destroyed"]="destroyed")"), std::string::npos)
        << inCellar;

    k.g.world().scenes().LoadSceneAsync("Attic");
    k.g.Step(2);
    // The crate's record is still expected here although no crate exists in Attic: the store
    // outlives the load and its records stay with it. The barrel went away in the same load and
    // must have left none.
    const std::string inAttic = Kit(k.g).GetSaveText();
    EXPECT_NE(inAttic.find(R"(["Cellar:/Crate:destroyed"]="destroyed")"), std::string::npos);
    EXPECT_EQ(inAttic.find(R"(["Cellar:/Barrel:destroyed"]="destroyed")"), std::string::npos)
        << "leaving the scene removed the barrel, but nobody destroyed it: " << inAttic;

    // Back in the cellar, applying the cellar's save removes the crate again.
    k.g.world().scenes().LoadSceneAsync("Cellar");
    k.g.Step(2);
    // The reloaded scene brings the crate back even though the store still holds its destroyed
    // record. It takes the apply below to act on that record, and one more frame until the object
    // can no longer be found.
    ASSERT_NE(k.g.world().Find("/Crate"), nullptr);
    ASSERT_TRUE(Kit(k.g).ApplySaveText(inCellar, ResetOption::KeepLoadedDatabases));
    k.g.Step();
    EXPECT_EQ(k.g.world().Find("/Crate"), nullptr);
    EXPECT_NE(k.g.world().Find("/Barrel"), nullptr);
}

TEST(SaveText, AMalformedRecordIsReportedAndTheObjectKeepsItsState) {
    KitGame k;
    json objects = Lamps();
    objects.push_back(KitObject());
    objects.push_back(Crate("Crate", {1, 0, 2}));
    objects.push_back(PlayerObject({3, 0, 3}));
    k.g.Scene("Cellar", objects);
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    // The text itself runs, so the apply succeeds, and each record fails on its own: the position
    // begins with a word, "off" is no known state, and the player's record lacks the "|" after the
    // scene. The player stands at (3, 0, 3), so both a jump to (1, 2, 3) and a reset to the origin
    // would show.
    ASSERT_TRUE(Kit(k.g).ApplySaveText(R"lua(Persistent = {
        ["Cellar:/Crate:position"] = "four 0 0 1 0 0 0", ["Cellar:/Lamp:active"] = "off",
        ["Player"] = "Cellar 1 2 3"})lua",
                                       ResetOption::KeepLoadedDatabases));
    EXPECT_EQ(k.g.Obj("/Crate").transform().position(), Vec3(1, 0, 2));
    EXPECT_TRUE(k.g.Obj("/Lamp").activeSelf());
    EXPECT_EQ(k.g.Obj("/Player").transform().position(), Vec3(3, 0, 3));
    EXPECT_TRUE(k.g.log().Contains(
        LogLevel::Warning,
        "Talkwork: PersistentPositionData on /Crate: the saved record "
        "'Cellar:/Crate:position' is not a position: 'four 0 0 1 0 0 0'; the object "
        "keeps its state"));
    EXPECT_EQ(k.g.log().CountLevel(LogLevel::Warning), 3) << "one for each bad record";
}

// ---- the level manager

struct ResumeGame {
    // Menu, Level and Other give the level manager scenes to choose from. The "Level" handed to
    // the menu's KitObject is the scene that a save text without a scene name leads to, which
    // ChoosesWhatToLoadFromTheText relies on.
    KitGame k;
    ResumeGame(json menuObjects = json::array({KitObject("Level")})) {
        k.g.Scene("Menu", std::move(menuObjects))
            .Scene("Level", json::array({KitObject(), Crate("Crate", {1, 0, 2})}))
            .Scene("Other", json::array({KitObject()}));
    }
    // Plays the level, moves the crate and changes the store, and returns its save text.
    std::string SaveInLevel() {
        // This starts the game itself, so a test calls it instead of Start, not after it. A failed
        // start returns an empty text; resuming from that loads no scene, so the test's later
        // checks fail.
        if (!k.g.Start("Level")) return {};
        k.g.Step();
        k.g.Obj("/Crate").transform().SetPosition(Vec3(5, 0, 5));
        Kit(k.g).RunText("Variable['Visits'] = 7; SetQuestState('Escape', 'active')");
        return Kit(k.g).GetSaveText();
    }
    // The load is asynchronous: the call only asks for the scene, and two frames later it is in
    // place.
    void GoTo(const std::string& scene) {
        k.g.world().scenes().LoadSceneAsync(scene);
        k.g.Step(2);
    }
    // Needs a level manager in the running game, since the result of the search is dereferenced at
    // once. The reference is fetched anew for each call because a load may remove the component.
    talkwork::LevelManager& levelManager() {
        return *k.g.world().FindFirst<talkwork::LevelManager>();
    }
    // Gives the frame of the latest matching event, or -1 when there is none. If neither of two
    // events was recorded their difference is 0, so a check for a distance of 3 frames still
    // fails.
    int FrameOf(const std::string& ev, const json& where = json::object()) {
        auto events = k.g.Events(ev, where);
        return events.empty() ? -1 : events.back()["f"].get<int>();
    }
};

TEST(LevelManager, LoadsTheRecordedSceneAndAppliesTheTextTwoFramesAfterTheLoad) {
    ResumeGame r;
    const std::string text = r.SaveInLevel();
    r.GoTo("Menu");
    // The store lives on through GoTo and would still hold 7 from the level. Setting 1 first means
    // that a 7 read at the end can only come from the save text.
    Kit(r.k.g).RunText("Variable['Visits'] = 1");
    // Playing the level and going to the menu have already left scene events in the trace.
    // Clearing it lets the list of scenes below hold those of the resume alone.
    r.k.g.ClearTrace();

    r.levelManager().LoadGame(text);
    r.k.g.Step(5);
    EXPECT_EQ(Scenes(r.k.g), std::vector<std::string>{"Level"});
    const int active = r.FrameOf("scene.active");
    const int applied = r.FrameOf("talkwork.apply", {{"ok", true}});
    EXPECT_EQ(applied - active, 3) << "the new scene starts in the frame after the load, then "
                                      "two frames pass before the apply";
    EXPECT_EQ(r.k.g.Obj("/Crate").transform().position(), Vec3(5, 0, 5));
    EXPECT_EQ(Var(r.k.g, "Visits"), LuaValue(7));
    EXPECT_EQ(Kit(r.k.g).store().GetQuestState("Escape"), "active");
}

TEST(LevelManager, FinishesTheResumeWhenItsOwnObjectGoesWithTheSceneItLeaves) {
    // The menu's level manager sits on an object of the menu, which the load removes.
    ResumeGame r(json::array(
        {KitObject(),
         {{"name", "Menu Manager"}, {"components", json::array({{{"type", "LevelManager"}}})}}}));
    const std::string text = r.SaveInLevel();
    r.GoTo("Menu");
    // The component whose LoadGame runs here is destroyed by the load it asks for, yet the text
    // may only be applied some frames later. What is left of the resume must not depend on it. The
    // crate tells whether it was finished: a freshly loaded Level has it at (1, 0, 2), the save at
    // (5, 0, 5).
    r.k.g.Get<talkwork::LevelManager>("/Menu Manager").LoadGame(text);
    r.k.g.Step(5);
    EXPECT_EQ(r.k.g.engine().ActiveSceneName(), "Level");
    EXPECT_EQ(Var(r.k.g, "Visits"), LuaValue(7));
    EXPECT_EQ(r.k.g.Obj("/Crate").transform().position(), Vec3(5, 0, 5));
}

TEST(LevelManager, ChoosesWhatToLoadFromTheText) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> loaded; // scenes made active
        bool applied;
        const char* warning; // empty: none
    };
    // The last case names a scene that exists, Other, before it fails. That nothing is loaded
    // shows that the text has to run to its end before its scene name counts.
    const Case cases[] = {
        {"a text without a scene loads the default one",
         "Variable['Visits'] = 9",
         {"Level"},
         true,
         ""},
        {"an empty text only resets the database", "", {}, false, ""},
        {"a scene not in the game is refused",
         "Variable['SavedLevelName'] = 'Nowhere'",
         {},
         false,
         "Talkwork: the saved game was not resumed: the scene 'Nowhere' could not be loaded"},
        {"a text that does not run loads nothing",
         "Variable['SavedLevelName'] = 'Other'\nerror('damaged')",
         {},
         false,
         "Talkwork: the saved game was not resumed: its save text does not run"},
    };
    for (const Case& c : cases) {
        ResumeGame r;
        ASSERT_TRUE(r.k.g.Start("Menu")) << r.k.g.ProblemText();
        r.k.g.Step();
        // The database's Mood is "calm", so this value tells two outcomes apart afterwards: "calm"
        // means the database was reset, "changed" means the refused text left the store alone.
        Kit(r.k.g).RunText("Variable['Mood'] = 'changed'");
        r.k.g.ClearTrace();
        r.levelManager().LoadGame(c.text);
        r.k.g.Step(5);
        EXPECT_EQ(Scenes(r.k.g), c.loaded) << c.what;
        // An empty text resets the store without a "talkwork.apply" event, so it counts 0 here
        // just like the refused texts.
        EXPECT_EQ(r.k.g.Count("talkwork.apply"), c.applied ? 1u : 0u) << c.what;
        if (c.text.empty()) {
            EXPECT_EQ(Var(r.k.g, "Mood"), LuaValue("calm")) << c.what;
        } else if (!c.applied) {
            EXPECT_EQ(Var(r.k.g, "Mood"), LuaValue("changed")) << "untouched: " << c.what;
        }
        if (*c.warning) {
            EXPECT_TRUE(r.k.g.log().Contains(LogLevel::Warning, c.warning)) << c.what;
        }
    }
}

// ---- the player-state bridge

TEST(PlayerStateBridge, CopiesThePlayersRecordOneFrameAfterALoadOfItsScene) {
    KitGame k;
    // Level has no controller of its own. The one from Menu stays alive through the load, and its
    // bridge serves the player it finds there.
    k.g.Scene("Menu", json::array({KitObject()}))
        .Scene("Level", json::array({PlayerObject({0, 0, 0})}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    Kit(k.g).store().SetPersistentData("Player", "Level|2 0 3 1 0 0 0");
    k.g.world().scenes().LoadSceneAsync("Level");
    // After two frames the new scene is loaded and its player still stands where the scene put it.
    // The third frame brings the copy, so one step more or less here would miss the boundary.
    k.g.Step(2);
    EXPECT_EQ(k.g.Obj("/Player").transform().position(), Vec3(0)) << "not yet: one frame later";
    k.g.Step();
    EXPECT_EQ(k.g.Obj("/Player").transform().position(), Vec3(2, 0, 3));
}

TEST(PlayerStateBridge, TheSkipFlagSkipsTheNextLoadOnlyAndIsClearedByEveryLoad) {
    KitGame k;
    k.g.Scene("Menu", json::array({KitObject()}))
        .Scene("Level", json::array({PlayerObject({0, 0, 0})}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    // The reference stays valid over both loads because the kit's object is not removed with the
    // scene it came from.
    auto& bridge = k.g.Get<talkwork::PlayerStateBridge>("/Talkwork");
    Kit(k.g).store().SetPersistentData("Player", "Level|2 0 3 1 0 0 0");
    // Four frames are one more than the copy needs, so a position still at the origin means
    // skipped, not late. Every load builds the player anew at the origin, so one call's result
    // cannot leak into the next.
    auto loadLevel = [&] {
        k.g.world().scenes().LoadSceneAsync("Level");
        k.g.Step(4);
        return k.g.Obj("/Player").transform().position();
    };

    bridge.skipOnNextLoad = true;
    EXPECT_EQ(loadLevel(), Vec3(0)) << "skipped";
    EXPECT_FALSE(bridge.skipOnNextLoad);
    EXPECT_EQ(loadLevel(), Vec3(2, 0, 3)) << "the load after copies again";
    EXPECT_FALSE(bridge.skipOnNextLoad);
}

TEST(PlayerStateBridge, LeavesThePlayerOfAnotherSceneWhereItStands) {
    KitGame k;
    // The player starts at (1, 0, 0), neither the origin nor the recorded (2, 0, 3), so the final
    // check would catch a reset as well as a copy.
    k.g.Scene("Menu", json::array({KitObject()}))
        .Scene("Level", json::array({PlayerObject({1, 0, 0})}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    Kit(k.g).store().SetPersistentData("Player", "Cellar|2 0 3 1 0 0 0");
    k.g.world().scenes().LoadSceneAsync("Level");
    k.g.Step(4);
    EXPECT_EQ(k.g.Obj("/Player").transform().position(), Vec3(1, 0, 0));
}

// ---- scripts

TEST(RunText, AFailingScriptChangesNothingAndTheCallReturns) {
    KitGame k;
    k.g.Scene("A", json::array({KitObject()}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    // Comparing whole save texts covers every table at once, including Variable, Persistent and
    // Quest, which the scripts below change before they fail.
    const std::string before = Kit(k.g).GetSaveText();
    // Each script first changes the store and then fails in its own way: an error, an endless
    // loop, a flood of long strings, and a call to os.exit, which must not end the test program.
    // The changes made before the failure have to be undone as well.
    const char* const scripts[] = {
        "Variable['Mood'] = 'hijacked'; SetQuestState('Escape', 'success'); error('stop')",
        "Variable = {}; while true do end",
        "Persistent['x'] = 'y'; local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) end",
        "Quest['Escape'].State = 'failure'; os.exit()",
    };
    for (const char* script : scripts) {
        EXPECT_FALSE(Kit(k.g).RunText(script)) << script;
        EXPECT_EQ(Kit(k.g).GetSaveText(), before) << script;
    }
    EXPECT_TRUE(Kit(k.g).RunText("Variable['Visits'] = Variable['Visits'] + 1"))
        << "the store still runs scripts";
    EXPECT_EQ(Var(k.g, "Visits"), LuaValue(1));
    // At least one warning for each of the four scripts. The lower bound leaves room for further
    // warnings.
    EXPECT_GE(k.g.log().CountLevel(LogLevel::Warning), 4);
}

TEST(RunText, LogsTheTextOnlyWithDebugOutputOn) {
    KitGame k;
    k.g.Scene("A", json::array({KitObject()}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    Kit(k.g).RunText("Variable['Visits'] = 1");
    EXPECT_EQ(k.g.log().CountLevel(LogLevel::Info), 0);
    Kit(k.g).RunText("Variable['Visits'] = 2", true);
    EXPECT_TRUE(k.g.log().Contains(LogLevel::Info, "Talkwork: running Variable['Visits'] = 2"));
}

TEST(RunLuaAfterDelay, RunsItsTextAfterItsDelayOfGameTime) {
    KitGame k;
    k.g.Scene("A", json::array({KitObject(),
                                {{"name", "Timer"},
                                 {"components", json::array({{{"type", "RunLuaAfterDelay"},
                                                              {"delay", 1.0},
                                                              {"luaCode", "SetQuestState('Escape', "
                                                                          "'active')"}}})}}}));
    ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
    k.g.Step();
    // With a time scale of 0 two seconds pass without counting towards the delay. Afterwards 0.9
    // and then 0.2 seconds give 1.1 in all, so the delay of 1 is crossed in the last stretch with
    // room for frame rounding on both sides.
    k.g.world().time().timeScale = 0;
    k.g.StepSeconds(2);
    EXPECT_EQ(Kit(k.g).store().GetQuestState("Escape"), "unassigned") << "paused time";
    k.g.world().time().timeScale = 1;
    k.g.StepSeconds(0.9);
    EXPECT_EQ(Kit(k.g).store().GetQuestState("Escape"), "unassigned");
    k.g.StepSeconds(0.2);
    EXPECT_EQ(Kit(k.g).store().GetQuestState("Escape"), "active");
}

// The game's own scripts have every library function but a budget of their own: one that runs
// for ever is stopped, reported with the object and component that ran it, and changes nothing.
TEST(RunLuaAfterDelay, AScriptThatRunsForEverIsStoppedAndNamed) {
    // The loop uses up Lua instructions. The search spends its time inside a single library call,
    // where Lua's instruction count does not advance: twelve "a*" can share out 40 letters in
    // about 2 x 10^11 ways before the missing "b" settles it. Both must be stopped.
    for (const char* code : {"Variable['Visits'] = 5 while true do end",
                             "Variable['Visits'] = 5 string.find(('a'):rep(40), "
                             "('a*'):rep(12) .. 'b')"}) {
        SCOPED_TRACE(code);
        KitGame k;
        k.g.Scene("A",
                  json::array(
                      {KitObject(),
                       {{"name", "Cellar"},
                        {"children",
                         json::array({{{"name", "Trigger"},
                                       {"components", json::array({{{"type", "RunLuaAfterDelay"},
                                                                    {"luaCode", code}}})}}})}},
                       {{"name", "Later"},
                        {"components", json::array({{{"type", "RunLuaAfterDelay"},
                                                     {"delay", 0.5},
                                                     {"luaCode", "Variable['Visits'] = 1"}}})}}}));
        ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
        k.g.Step(2);
        std::string all;
        for (const auto& line : k.g.log().lines)
            all += line.text + "\n";
        EXPECT_NE(all.find("Talkwork: script stopped (RunLuaAfterDelay on /Cellar/Trigger): "),
                  std::string::npos)
            << all;
        // Visits was set to 5 before the script got stuck, so the database's 0 means that the
        // change was taken back. The script of Later then sets 1 after its half second, which
        // shows that the store can still be used.
        EXPECT_EQ(Var(k.g, "Visits"), LuaValue(0)) << "nothing of the stopped script stays";
        k.g.StepSeconds(1);
        EXPECT_EQ(Var(k.g, "Visits"), LuaValue(1)) << "the next script runs";
    }
}

TEST(KitComponents, EachNamesItselfWhenNoControllerIsSetUp) {
    for (const char* type :
         {"RunLuaAfterDelay", "LevelManager", "PersistentPositionData", "PersistentActiveData",
          "PersistentDestructible", "PersistentPlayerData"}) {
        // The database is there as always and only the controller is missing, so the error can
        // have no other cause. A new game for each type keeps one component's message from
        // answering for another.
        KitGame k;
        k.g.Scene("A", json::array(
                           {{{"name", "Thing"}, {"components", json::array({{{"type", type}}})}}}));
        ASSERT_TRUE(k.g.Start()) << k.g.ProblemText();
        k.g.Step(3);
        EXPECT_TRUE(k.g.log().Contains(LogLevel::Error,
                                       std::string(type) +
                                           " on /Thing: no TalkworkController is set up in the "
                                           "loaded scenes; add one to the scene"))
            << type;
    }
}

} // namespace
