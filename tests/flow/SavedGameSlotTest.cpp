// The saved-game slot as the menu and the levels use it: the automatic save a second into a
// level, resuming through the level manager or in place, restoring variables only, the wipe,
// and the continue controls gated on the slot.
#include "FlowScenes.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;
using talkwork::LuaValue;

namespace {

// A game with the flow scenes and an in-memory store that has not been started yet. Tests add
// scenes or fill the slot first and then call Start, because the gates and the load-on-start
// components look at the slot as their scene comes up.
struct FlowGame {
    TestGame g{RegisterFlow};
    FlowGame() {
        AddFlowScenes(g);
        g.UsePrefs(SqlitePrefs::OpenInMemory()); // tests fill the slot before the game starts
    }

    // The load is asynchronous, so frames have to pass before the new scene's objects can be
    // looked up; PlayLevel1AndSave does so right after this returns.
    void GoTo(const std::string& scene) {
        g.world().scenes().LoadSceneAsync(scene);
        g.Step(2);
    }
    // Plays Level1 past its automatic save, with the state the tests look for.
    void PlayLevel1AndSave() {
        GoTo("Level1");
        Kit(g).RunText("Variable['Visits'] = 5; SetQuestState('Escape', 'active')");
        g.Obj("/Crate").transform().SetPosition(Vec3(3, 0, 4));
        g.Obj("/Lamp").SetActive(false);
        // The state above has to be set before this wait, since the automatic save records what it
        // finds when its second is up.
        g.StepSeconds(1.0);
    }
};

TEST(SavedGameSlot, OnAFreshInstallTheContinueControlsAreUnusableAndLoadGameDoesNothing) {
    FlowGame f;
    ASSERT_TRUE(f.g.Start()) << f.g.ProblemText();
    f.g.Step();
    EXPECT_FALSE(ContinueUsable(f.g));
    EXPECT_FALSE(ContinueWidgetUsable(f.g));
    Click(f.g, "/Continue");
    Click(f.g, "/ContinueWidget");
    // Calls the operation directly, past the disabled button, so LoadGame itself has to cope with
    // the missing slot and not merely rely on its gate.
    ApplyInput(f.g, {{"call", {{"object", "/Continue"}, {"op", "LoadGame"}}}});
    f.g.Step(5);
    EXPECT_EQ(Scenes(f.g, "scene.load"), std::vector<std::string>{"Menu"});
    // A missing slot does not even reset the database, unlike a stored empty text, which does.
    EXPECT_EQ(f.g.Count("talkwork.apply") + f.g.Count("talkwork.reset"), 0u);
    EXPECT_FALSE(HasSave(f.g));
    EXPECT_EQ(f.g.log().CountLevel(LogLevel::Warning) + f.g.log().CountLevel(LogLevel::Error), 0)
        << "a missing slot is reported nowhere";
}

TEST(SavedGameSlot, ALevelSavesOneSecondOfGameTimeAfterItStarts) {
    FlowGame f;
    ASSERT_TRUE(f.g.Start("Level1")) << f.g.ProblemText();
    f.g.StepSeconds(0.9);
    EXPECT_FALSE(HasSave(f.g));
    // The delay counts scaled game time: 0.9 seconds pass, then 3 seconds at scale 0 add nothing,
    // then 0.15 more make 1.05 and the save is due. A timer on real time would have fired during
    // the pause.
    f.g.world().time().timeScale = 0;
    f.g.StepSeconds(3);
    EXPECT_FALSE(HasSave(f.g)) << "a paused game delays the save";
    f.g.world().time().timeScale = 1;
    f.g.StepSeconds(0.15);
    ASSERT_TRUE(HasSave(f.g));
    EXPECT_NE(Slot(f.g).find(R"(["SavedLevelName"]="Level1")"), std::string::npos) << Slot(f.g);
    EXPECT_EQ(Slot(f.g), Kit(f.g).GetSaveText()) << "the kit's save text, stored as produced";
}

TEST(SavedGameSlot, LeavingALevelBeforeItsSaveLeavesTheSlotAsItWas) {
    FlowGame f;
    f.g.prefs().SetString("savedgame", "an earlier save");
    ASSERT_TRUE(f.g.Start("Level1")) << f.g.ProblemText();
    f.g.StepSeconds(0.5);
    f.g.world().scenes().LoadSceneAsync("Menu");
    // Two seconds in the menu go well past the moment the save was due, so a timer that outlived
    // its level would overwrite the slot here.
    f.g.StepSeconds(2);
    EXPECT_EQ(Slot(f.g), "an earlier save");
}

TEST(SavedGameSlot, TwoLevelsInARowLeaveOnlyTheSecondsSave) {
    FlowGame f;
    ASSERT_TRUE(f.g.Start("Level1")) << f.g.ProblemText();
    f.g.StepSeconds(1.2);
    ASSERT_NE(Slot(f.g).find(R"(["SavedLevelName"]="Level1")"), std::string::npos);
    // Both levels save under the same slot name, so the later save replaces the earlier one. Its
    // recorded level name tells which of the two is stored.
    f.GoTo("Level2");
    f.g.StepSeconds(1.2);
    EXPECT_NE(Slot(f.g).find(R"(["SavedLevelName"]="Level2")"), std::string::npos) << Slot(f.g);
}

TEST(SavedGameSlot, AStoredEmptyTextCountsAsASavedGameAndOnlyResetsTheDatabase) {
    FlowGame f;
    f.g.prefs().SetString("savedgame", "");
    ASSERT_TRUE(f.g.Start()) << f.g.ProblemText();
    f.g.Step();
    EXPECT_TRUE(ContinueUsable(f.g));
    EXPECT_TRUE(ContinueWidgetUsable(f.g));
    // Gives Visits a value other than its initial 0, so that the reset can be seen. The empty text
    // restores nothing and names no level, so the reset is its whole effect and the menu stays
    // loaded.
    Kit(f.g).RunText("Variable['Visits'] = 9");
    Click(f.g, "/ContinueWidget");
    f.g.Step(5);
    EXPECT_EQ(Var(f.g, "Visits"), LuaValue(0)) << "the database's initial value again";
    EXPECT_EQ(Scenes(f.g, "scene.load"), std::vector<std::string>{"Menu"}) << "no scene change";
    EXPECT_TRUE(HasSave(f.g));
}

TEST(SavedGameSlot, ResumingRestoresTheSavedSceneAndStateAndLeavesTheSlot) {
    for (const char* control : {"/Continue", "/ContinueWidget"}) {
        FlowGame f;
        ASSERT_TRUE(f.g.Start()) << f.g.ProblemText();
        f.PlayLevel1AndSave();
        const std::string saved = Slot(f.g);
        // The second resume shows that the first neither used up the slot nor changed it.
        for (int resume = 1; resume <= 2; ++resume) {
            f.GoTo("Level2");
            // Spoils the restored state, so that the checks cannot pass on leftovers. Each visit
            // to a level here lasts a few frames, well under the second after which Level2 would
            // write its own save over the slot.
            Kit(f.g).RunText("Variable['Visits'] = 1; SetQuestState('Escape', 'failure')");
            f.GoTo("Menu");
            Click(f.g, control);
            f.g.Step(5);
            EXPECT_EQ(f.g.engine().ActiveSceneName(), "Level1") << control << " " << resume;
            EXPECT_EQ(Var(f.g, "Visits"), LuaValue(5)) << control << " " << resume;
            EXPECT_EQ(Kit(f.g).store().GetQuestState("Escape"), "active") << control;
            EXPECT_EQ(f.g.Obj("/Crate").transform().position(), Vec3(3, 0, 4)) << control;
            EXPECT_FALSE(f.g.Obj("/Lamp").activeSelf()) << control;
            EXPECT_EQ(Slot(f.g), saved) << "resuming leaves the slot as it is: " << resume;
        }
    }
}

TEST(SavedGameSlot, LoadGameOnStartResumesAtOnce) {
    FlowGame f;
    f.g.Scene("Resume", json::array({KitObject("Level1"),
                                     Object("Loader", json::array({{{"type", "LoadGameScript"},
                                                                    {"loadOnStart", true}}}))}));
    // The smallest text that resumes: it sets the level name and nothing else. The load must then
    // happen without any click or call.
    f.g.prefs().SetString("savedgame", "Variable['SavedLevelName'] = 'Level2'");
    ASSERT_TRUE(f.g.Start("Resume")) << f.g.ProblemText();
    f.g.Step(5);
    EXPECT_EQ(Scenes(f.g), (std::vector<std::string>{"Resume", "Level2"}));
}

TEST(SavedGameSlot, WithoutALevelManagerTheStateIsRestoredInPlace) {
    FlowGame f;
    // The controller stands alone here, with no level manager beside it, so nothing can act on the
    // SavedLevelName in the text and Room must stay loaded.
    f.g.Scene("Room",
              json::array({Object("Talkwork", json::array({{{"type", "TalkworkController"},
                                                            {"initialDatabase", "main"}}})),
                           Object("Crate", json::array({{{"type", "PersistentPositionData"}}})),
                           Object("Loader", json::array({{{"type", "LoadGameScript"}}}))}));
    // The text replaces the whole Variable table and leaves Mood out, so "calm" below must have
    // been filled in from the database. The Persistent key joins scene, object path and field; the
    // first three numbers of its value are the position (0, 2, 0), whereas the crate starts at the
    // origin.
    f.g.prefs().SetString("savedgame", R"lua(Variable = {Visits = 3, SavedLevelName = "Level2"}
        Persistent = {["Room:/Crate:position"] = "0 2 0 1 0 0 0"})lua");
    ASSERT_TRUE(f.g.Start("Room")) << f.g.ProblemText();
    f.g.Step();
    ApplyInput(f.g, {{"call", {{"object", "/Loader"}, {"op", "LoadGame"}}}});
    f.g.Step(5);
    EXPECT_EQ(Scenes(f.g), std::vector<std::string>{"Room"}) << "the scene stays loaded";
    EXPECT_EQ(Var(f.g, "Visits"), LuaValue(3));
    EXPECT_EQ(Var(f.g, "Mood"), LuaValue("calm")) << "completed from the database";
    EXPECT_EQ(f.g.Obj("/Crate").transform().position(), Vec3(0, 2, 0));
    EXPECT_EQ(f.g.Count("talkwork.apply", {{"ok", true}, {"reset", "keep loaded databases"}}), 1u);
}

TEST(SavedGameSlot, LoadSavedDataRunsTheSlotAFrameAfterStartAndChangesOnlyVariables) {
    // With loadOnStart false the same steps must leave Visits at 0, which shows that the change in
    // the other run comes from the component.
    for (bool loadOnStart : {true, false}) {
        FlowGame f;
        f.g.Scene(
            "Room",
            Level(json::array({Object("Loader", json::array({{{"type", "LoadSavedData"},
                                                              {"loadOnStart", loadOnStart}}}))}),
                  false));
        f.g.prefs().SetString("savedgame", R"lua(Variable['Visits'] = 4
            Persistent['Room:/Crate:position'] = '0 2 0 1 0 0 0')lua");
        ASSERT_TRUE(f.g.Start("Room")) << f.g.ProblemText();
        f.g.Step();
        // Set between the start and the load: a reset ahead of the text would turn Mood back to
        // its initial value, and "tense" would be lost.
        Kit(f.g).RunText("Variable['Mood'] = 'tense'");
        EXPECT_EQ(Var(f.g, "Visits"), LuaValue(0)) << "not in the first frame";
        f.g.Step();
        EXPECT_EQ(Var(f.g, "Visits"), LuaValue(loadOnStart ? 4 : 0)) << loadOnStart;
        EXPECT_EQ(Var(f.g, "Mood"), LuaValue("tense")) << "no reset before the text";
        // The text does put (0, 2, 0) into the persistent data, but this path does not ask
        // components to take their state back, so the crate stays where the scene placed it.
        EXPECT_EQ(f.g.Obj("/Crate").transform().position(), Vec3(1, 0, 2))
            << "no persistent component takes its state back";
    }
}

TEST(SavedGameSlot, DeletePlayerStoreWipesEveryKeyWhenItsSceneStarts) {
    FlowGame f;
    f.g.Scene("Wipe",
              json::array({Object("Wiper", json::array({{{"type", "DeletePlayerStore"}}}))}));
    f.g.prefs().SetString("savedgame", "x");
    // Keys of each kind that have nothing to do with the saved game are stored as well, because
    // the wipe covers the entire store, settings included.
    f.g.prefs().SetString("Language", "ru");
    f.g.prefs().SetInt("qualitysettings", 3);
    f.g.prefs().SetFloat("volume", 0.5);
    ASSERT_TRUE(f.g.Start("Wipe")) << f.g.ProblemText();
    f.g.Step();
    EXPECT_TRUE(f.g.prefs().Keys().empty());
}

TEST(SavedGameSlot, TheControlsAreGatedOnlyWhenTheirGateIsEnabled) {
    struct Case {
        const char* what;
        bool saveAtStart;
        std::function<void(TestGame&)> change; // while the menu is shown
    };
    // The two cases change the slot in opposite directions, so saveAtStart also serves as the
    // expected result: the controls keep that state while shown and have the opposite one after
    // being enabled again.
    const Case cases[] = {
        {"a save made while shown", false,
         [](TestGame& g) { g.prefs().SetString("savedgame", "x"); }},
        {"the slot wiped while shown", true, [](TestGame& g) { g.prefs().DeleteAll(); }},
    };
    for (const Case& c : cases) {
        FlowGame f;
        if (c.saveAtStart) f.g.prefs().SetString("savedgame", "x");
        ASSERT_TRUE(f.g.Start()) << f.g.ProblemText();
        f.g.Step();
        c.change(f.g);
        f.g.Step(3);
        // Frames have passed since the slot changed, yet the controls still show what the gates
        // found when they were enabled; a gate that polled the store would fail here.
        EXPECT_EQ(ContinueUsable(f.g), c.saveAtStart) << c.what;
        EXPECT_EQ(ContinueWidgetUsable(f.g), c.saveAtStart) << c.what;
        // Enabled again: each gate checks the slot anew.
        for (const char* path : {"/Continue", "/ContinueWidget"}) {
            // Switching the object off and on enables its components anew. No frame is stepped
            // before the checks below, so the gate must look at the slot during the activation
            // itself.
            f.g.Obj(path).SetActive(false);
            f.g.Obj(path).SetActive(true);
        }
        EXPECT_EQ(ContinueUsable(f.g), !c.saveAtStart) << c.what;
        EXPECT_EQ(ContinueWidgetUsable(f.g), !c.saveAtStart) << c.what;
    }
}

TEST(SavedGameSlot, AGateWithoutItsKindOfButtonDoesNothing) {
    FlowGame f;
    // The slot is empty, so the gate has a reason to disable a button, but the object carries just
    // the other kind. It must neither touch that one nor log an error.
    f.g.Scene("Odd",
              json::array({Object("Gates", json::array({{{"type", "DisableButtonIfNoSavedGame"}},
                                                        {{"type", "WidgetButton"}}}))}));
    ASSERT_TRUE(f.g.Start("Odd")) << f.g.ProblemText();
    f.g.Step();
    EXPECT_TRUE(f.g.Get<widget::WidgetButton>("/Gates").isEnabled)
        << "the engine-button gate leaves the UI kit's button alone";
    EXPECT_EQ(f.g.log().CountLevel(LogLevel::Error), 0);
}

TEST(SavedGameSlot, EachGateReadsItsOwnSlotName) {
    FlowGame f;
    json objects = ContinueButtons("slot2");
    objects.push_back(KitObject());
    f.g.Scene("Menu2", objects);
    // The default slot is filled while "slot2" is not, so a gate that ignored its configured name
    // would leave its control usable.
    f.g.prefs().SetString("savedgame", "x");
    ASSERT_TRUE(f.g.Start("Menu2")) << f.g.ProblemText();
    f.g.Step();
    EXPECT_FALSE(ContinueUsable(f.g));
    EXPECT_FALSE(ContinueWidgetUsable(f.g));
}

TEST(SavedGameSlot, SaveNowBoundToAControlSavesUnderItsSlotName) {
    FlowGame f;
    // The click binding names no object, so SaveNow goes to the component beside the button. The
    // click comes one frame in, well before the automatic save is due, so the "manual" key must
    // come from the click.
    f.g.Scene("Room",
              json::array(
                  {KitObject(),
                   Object("Save",
                          json::array({{{"type", "WidgetButton"},
                                        {"onClick", json::array({{{"op", "SaveNow"}}})}},
                                       {{"type", "SaveOnStart"}, {"savedGameName", "manual"}}}))}));
    ASSERT_TRUE(f.g.Start("Room")) << f.g.ProblemText();
    f.g.Step();
    Click(f.g, "/Save");
    EXPECT_TRUE(f.g.prefs().HasKey("manual"));
    EXPECT_FALSE(HasSave(f.g));
}

TEST(SavedGameSlot, ASaveWithoutTheKitNamesTheMissingController) {
    FlowGame f;
    f.g.Scene("Bare", json::array({Object("Saver", json::array({{{"type", "SaveOnStart"}}}))}));
    ASSERT_TRUE(f.g.Start("Bare")) << f.g.ProblemText();
    // The save comes due in a scene without a controller to supply its text. It must leave the
    // slot absent, not store an empty text, because an empty text would count as a saved game and
    // enable the continue controls.
    f.g.StepSeconds(1.1);
    EXPECT_FALSE(HasSave(f.g));
    EXPECT_TRUE(f.g.log().Contains(LogLevel::Error,
                                   "SaveOnStart on /Saver: no TalkworkController is set up in the "
                                   "loaded scenes; add one to the scene"));
}

} // namespace
