// Moving between scenes: the immediate and delayed loads, a new game, back to the menu, quit
// and the link, each as a scene author wires it to a start or a click.
#include "FlowScenes.h"
#include "flow/LoadLevelDead.h"
#include "flow/LoadNewLevelOnClick.h"
#include "kits/talkwork/PlayerStateBridge.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;
using talkwork::LuaValue;

namespace {

// Runs small scenes through a real game loop and checks what each transition component asks of the
// scene loader, the save slot and the platform. The fixture builds a fresh game per test or per
// table row, so no trace, log or preference carries over from one case to the next. Scenes and
// stored preferences go in before the start; then frames are stepped and clicks sent, and the
// results are read back from the trace, the log and the active scene. Load times are in game time,
// so delays are checked to about a frame.
struct TransitionGame {
    TestGame g{RegisterFlow};
    TransitionGame() {
        AddFlowScenes(g);
        g.UsePrefs(SqlitePrefs::OpenInMemory());
    }
    // A scene "From" holding the kit and one object with the given components.
    bool StartWith(json components, const std::string& name = "Control") {
        // The kit comes first and the tested object second, at the root, which is why clicks
        // address it as "/Control" by default.
        g.Scene("From", json::array({KitObject(), Object(name, std::move(components))}));
        if (!g.Start("From")) return false;
        // One frame runs here so that the components have started before the caller clicks,
        // changes their fields or reads the trace.
        g.Step();
        return true;
    }
    // Game time of each load asked for after the start.
    std::vector<double> LoadTimes(const std::string& scene) {
        // Times come back in trace order, and the list is empty when the scene was never asked
        // for, so callers check its size before indexing.
        std::vector<double> out;
        for (const json& e : g.Events("scene.load", {{"name", scene}}))
            out.push_back(e["gt"].get<double>());
        return out;
    }
};

// The button sits on the same object as the click component, so one Click on that object's path
// reaches both.
json ClickLoad(const std::string& scene, double delay) {
    return json::array(
        {{{"type", "WidgetButton"}},
         {{"type", "LoadNewLevelOnClick"}, {"newSceneName", scene}, {"loadDelay", delay}}});
}

// One frame at 60 per second. A wait can end only on a frame, so an expected time of 3.0 + kFrame,
// give or take kFrame, accepts 3.0 to about 3.033.
constexpr double kFrame = 1.0 / 60.0;

TEST(SceneTransition, LoadLevelAsyncLoadsAsSoonAsItStarts) {
    TransitionGame t;
    ASSERT_TRUE(
        t.StartWith(json::array({{{"type", "LoadLevelAsync"}, {"newSceneName", "Level1"}}})))
        << t.g.ProblemText();
    EXPECT_EQ(Scenes(t.g), (std::vector<std::string>{"From", "Level1"}));
}

TEST(SceneTransition, LoadLevelDeadWaitsItsDelayInGameTime) {
    TransitionGame t;
    ASSERT_TRUE(t.StartWith(
        json::array({{{"type", "LoadLevelDead"}, {"newSceneName", "Menu"}, {"loadDelay", 3}}})))
        << t.g.ProblemText();
    t.g.StepSeconds(1);
    t.g.world().time().timeScale = 0;
    // If paused time counted, 1 + 5 seconds would already be past the delay of 3 and the load
    // would show up here.
    t.g.StepSeconds(5);
    EXPECT_TRUE(t.LoadTimes("Menu").empty()) << "paused time does not count";
    t.g.world().time().timeScale = 1;
    // Running time is now 1 + 2.5 = 3.5 seconds plus the first frame, enough to end the wait of 3.
    t.g.StepSeconds(2.5);
    ASSERT_EQ(t.LoadTimes("Menu").size(), 1u);
    EXPECT_NEAR(t.LoadTimes("Menu")[0], 3.0 + kFrame, kFrame);
}

// The delay is read when the step starts, the scene name once the wait is over.
TEST(SceneTransition, TheDelayIsTakenAtTheStartOfTheWaitAndTheNameAtItsEnd) {
    struct Case {
        const char* what;
        json components;
        bool click;
    };
    const Case cases[] = {
        {"LoadLevelDead",
         json::array({{{"type", "LoadLevelDead"}, {"newSceneName", "Level1"}, {"loadDelay", 1}}}),
         false},
        {"LoadNewLevelOnClick", ClickLoad("Level1", 1), true},
    };
    for (const Case& c : cases) {
        TransitionGame t;
        ASSERT_TRUE(t.StartWith(c.components)) << t.g.ProblemText();
        if (c.click) Click(t.g, "/Control");
        // Taken once the wait is under way, since a click case begins its wait later than a
        // component that starts with the scene.
        const double started = t.g.world().time().time;
        // Both fields change in the middle of the wait. Whichever cast matches does the edit; the
        // button on the same object matches neither.
        for (auto& comp : t.g.Obj("/Control").components()) {
            if (auto* dead = dynamic_cast<LoadLevelDead*>(comp.get())) {
                dead->loadDelay = 5;
                dead->newSceneName = "Level2";
            }
            if (auto* click = dynamic_cast<LoadNewLevelOnClick*>(comp.get())) {
                click->loadDelay = 5;
                click->newSceneName = "Level2";
            }
        }
        // 1.5 seconds lies between the old delay of 1 and the new one of 5, so a load by now
        // proves the old delay was kept, and its going to Level2 proves the name was read late.
        t.g.StepSeconds(1.5);
        EXPECT_TRUE(t.LoadTimes("Level1").empty()) << c.what;
        ASSERT_EQ(t.LoadTimes("Level2").size(), 1u) << c.what;
        EXPECT_NEAR(t.LoadTimes("Level2")[0] - started, 1.0 + kFrame, kFrame) << c.what;
    }
}

TEST(SceneTransition, OnlyTheClickControlsTestForAnEmptySceneName) {
    // The refusal names the component that asked, and the valid names.
    auto refused = [](TestGame& g, const std::string& who) {
        std::string scenes;
        // The expected list follows the order of SceneNames(), so adding a scene to the shared set
        // does not break this text.
        for (const std::string& s : g.world().scenes().SceneNames())
            scenes += (scenes.empty() ? "" : ", ") + s;
        return "Scene '' couldn't be loaded because it is not in the game's scene list (asked "
               "for by " +
               who + " on /Control) (the scenes: " + scenes + ")";
    };
    struct Case {
        const char* what;
        json components;
        bool click;
        bool passedOn; // the empty name reaches the loader, which refuses it
    };
    // No case names a scene. LoadLevelDead also leaves its delay out, so its default has to run
    // out within the 1 second stepped below for the refusal to appear.
    const Case cases[] = {
        {"LoadLevelAsync", json::array({{{"type", "LoadLevelAsync"}}}), false, true},
        {"LoadLevelDead", json::array({{{"type", "LoadLevelDead"}}}), false, true},
        {"LoadNewGameAsyncAndRevertDatabase",
         json::array({{{"type", "LoadNewGameAsyncAndRevertDatabase"}}}), false, true},
        {"LoadNewLevelOnClick", ClickLoad("", 0.5), true, false},
        {"BackToMainMenu", json::array({{{"type", "WidgetButton"}}, {{"type", "BackToMainMenu"}}}),
         true, false},
    };
    for (const Case& c : cases) {
        TransitionGame t;
        ASSERT_TRUE(t.StartWith(c.components)) << t.g.ProblemText();
        if (c.click) Click(t.g, "/Control");
        t.g.StepSeconds(1);
        // Comparing with passedOn checks both directions: the refusal must be logged for the first
        // three cases and must be absent for the two click controls.
        EXPECT_EQ(t.g.log().Contains(LogLevel::Error, refused(t.g, c.what)), c.passedOn)
            << c.what << "\n"
            << t.g.ProblemText();
        EXPECT_EQ(Scenes(t.g), std::vector<std::string>{"From"}) << c.what;
        if (!c.passedOn) {
            // Stronger than the check above: a click control with an empty name logs nothing at
            // any level.
            EXPECT_EQ(t.g.log().lines.size(), 0u) << "no message: " << c.what;
        }
    }
}

TEST(SceneTransition, EachClickStartsItsOwnWaitAndLoad) {
    struct Case {
        const char* what;
        bool keptAcrossLoads; // the control sits on the kit's object, which loads keep
        size_t loads;
    };
    const Case cases[] = {
        {"a control that outlives the load starts both loads", true, 2},
        {"a control in the scene goes with it before its second wait ends", false, 1},
    };
    for (const Case& c : cases) {
        TransitionGame t;
        json kit = KitObject();
        json control = Object("Control", ClickLoad("Level1", 1));
        std::string path = "/Control";
        if (c.keptAcrossLoads) {
            // As a child of the kit's object the control survives the first load, and its path
            // gains the parent's name.
            kit["children"] = json::array({control});
            t.g.Scene("From", json::array({kit}));
            path = "/Talkwork/Control";
        } else {
            t.g.Scene("From", json::array({kit, control}));
        }
        ASSERT_TRUE(t.g.Start("From")) << t.g.ProblemText();
        t.g.Step();
        Click(t.g, path);
        // Shorter than the 1 second delay, so the second click lands while the first wait is still
        // running.
        t.g.StepSeconds(0.1);
        Click(t.g, path);
        // Long enough for both waits, which end about 1.0 and 1.1 seconds after the first click.
        // In the second case the load at 1.0 removes the control before 1.1 is reached.
        t.g.StepSeconds(1.5);
        const std::vector<double> times = t.LoadTimes("Level1");
        ASSERT_EQ(times.size(), c.loads) << c.what;
        if (c.loads == 2) {
            // The loads are as far apart as the clicks, so the second click neither restarts nor
            // joins the first wait.
            EXPECT_NEAR(times[1] - times[0], 0.1, kFrame) << c.what;
        }
    }
}

TEST(SceneTransition, BackToMainMenuKeepsTheDialogueStateAndTheSlot) {
    TransitionGame t;
    t.g.prefs().SetString("savedgame", "an earlier save");
    ASSERT_TRUE(t.StartWith(json::array(
        {{{"type", "WidgetButton"}}, {{"type", "BackToMainMenu"}, {"newSceneName", "Menu"}}})))
        << t.g.ProblemText();
    // State is changed while the game runs, so a reset on the way to the menu would show as a lost
    // value.
    Kit(t.g).RunText("Variable['Visits'] = 6; SetQuestState('Escape', 'active')");
    Click(t.g, "/Control");
    t.g.Step(2);
    EXPECT_EQ(t.g.engine().ActiveSceneName(), "Menu");
    EXPECT_EQ(Var(t.g, "Visits"), LuaValue(6));
    EXPECT_EQ(Kit(t.g).store().GetQuestState("Escape"), "active");
    EXPECT_EQ(Slot(t.g), "an earlier save");
}

TEST(SceneTransition, ANewGameSkipsThePlayerCopyRevertsTheDatabaseThenLoads) {
    TransitionGame t;
    t.g.WriteText("dialogue/extra.json",
                  R"({"name": "extra", "variables": [{"name": "Extra", "value": 1}]})");
    t.g.Scene(
        "NewGame",
        json::array({KitObject(),
                     Object("Start", json::array({{{"type", "LoadNewGameAsyncAndRevertDatabase"},
                                                   {"newSceneName", "Level1"}}}))}));
    t.g.prefs().SetString("savedgame", "Variable['SavedLevelName'] = 'Level2'");
    // Starts in Menu, not NewGame, so that the dialogue state can be altered before the new game
    // component runs.
    ASSERT_TRUE(t.g.Start("Menu")) << t.g.ProblemText();
    t.g.Step();
    // This reference is used again after two more loads, which relies on loads keeping the kit's
    // object.
    auto& bridge = t.g.Get<talkwork::PlayerStateBridge>("/Talkwork");
    auto extra = talkwork::LoadDialogueDatabase(t.g.dir(), "dialogue/extra.json");
    ASSERT_TRUE(extra) << extra.ErrorText();
    ASSERT_TRUE(Kit(t.g).store().AddDatabase(*extra.database));
    // Moves Visits away from its initial 0, so the check below can tell a revert from a value that
    // never changed.
    Kit(t.g).RunText("Variable['Visits'] = 6");

    t.g.world().scenes().LoadSceneAsync("NewGame");
    t.g.Step(1); // NewGame is built at the end of this frame
    // Drops the load of NewGame itself from the trace; otherwise it would come first in the order
    // compared below.
    t.g.ClearTrace();
    t.g.Step(1); // its component starts
    EXPECT_TRUE(bridge.skipOnNextLoad) << "set before the load";
    EXPECT_EQ(Var(t.g, "Visits"), LuaValue(0));
    EXPECT_TRUE(Var(t.g, "Extra").IsNil()) << "the added database is unloaded";
    EXPECT_EQ(Kit(t.g).store().LoadedDatabaseNames(), std::vector<std::string>{"main"});
    std::vector<std::string> order;
    for (const json& e : t.g.trace())
        if (e["ev"] == "talkwork.reset" || e["ev"] == "scene.load") order.push_back(e["ev"]);
    EXPECT_EQ(order, (std::vector<std::string>{"talkwork.reset", "scene.load"}));
    EXPECT_EQ(t.g.Count("talkwork.reset", {{"reset", "revert to default database"}}), 1u);
    t.g.Step(2);
    EXPECT_EQ(t.g.engine().ActiveSceneName(), "Level1");
    EXPECT_FALSE(bridge.skipOnNextLoad) << "used up by the load";

    // The old save stays the one to resume until the new game's first save.
    t.g.StepSeconds(0.5);
    EXPECT_EQ(Slot(t.g), "Variable['SavedLevelName'] = 'Level2'");
    // About 1.1 seconds in Level1 by now, so the new game's first save falls between this check
    // and the one before it.
    t.g.StepSeconds(0.6);
    // The store writes its variables in this bracketed form, unlike the text seeded above, so a
    // match can come only from a newly written save.
    EXPECT_NE(Slot(t.g).find(R"(["SavedLevelName"]="Level1")"), std::string::npos);
}

TEST(SceneTransition, ANewGameWithoutABridgeOnlyResetsAndLoads) {
    TransitionGame t;
    // The kit's object is built by hand with the controller alone, so the component finds no
    // bridge to tell about the load and must carry on without an error.
    t.g.Scene(
        "NewGame",
        json::array({Object("Talkwork", json::array({{{"type", "TalkworkController"},
                                                      {"initialDatabase", "main"}}})),
                     Object("Start", json::array({{{"type", "LoadNewGameAsyncAndRevertDatabase"},
                                                   {"newSceneName", "Level1"}}}))}));
    ASSERT_TRUE(t.g.Start("NewGame")) << t.g.ProblemText();
    t.g.Step(2);
    EXPECT_EQ(t.g.engine().ActiveSceneName(), "Level1");
    EXPECT_EQ(t.g.log().CountLevel(LogLevel::Error), 0);
}

TEST(SceneTransition, QuitEndsTheRunAndTheLinkGoesToThePlatform) {
    TransitionGame t;
    t.g.Scene(
        "Buttons",
        json::array(
            {KitObject(),
             Object("Quit", json::array({{{"type", "WidgetButton"}}, {{"type", "ExitGame"}}})),
             Object("Link", json::array({{{"type", "WidgetButton"}},
                                         {{"type", "OpenURL"},
                                          {"openURL", "https://example.org/a b?c=1&d"}}}))}));
    t.g.prefs().SetString("savedgame", "kept");
    ASSERT_TRUE(t.g.Start("Buttons")) << t.g.ProblemText();
    t.g.Step();
    // The link goes first, so the check that no quit was requested covers it before the quit
    // button is pressed.
    Click(t.g, "/Link");
    // The space, "?" and "&" must arrive exactly as written in the scene, with no escaping on the
    // way.
    EXPECT_EQ(t.g.Count("open_url", {{"url", "https://example.org/a b?c=1&d"}}), 1u);
    EXPECT_FALSE(t.g.engine().QuitRequested());
    Click(t.g, "/Quit");
    EXPECT_TRUE(t.g.engine().QuitRequested());
    EXPECT_EQ(t.g.Count("quit"), 1u);
    EXPECT_EQ(Slot(t.g), "kept") << "neither saves nor deletes the game";
}

} // namespace
