// The pause menu stops game time and gives it back; the settings panel stores and applies the
// player's settings; the continue button answers a click and a key, never the key that began
// the conversation.
#include "dialogue/DialogueScenes.h"
#include "host/Audio.h"
#include "hud/HudScenes.h"
#include "hud/PauseMenu.h"
#include "hud/SettingsPanel.h"

namespace gloam::test {
namespace {

void Press(TestGame& g, const char* button) {
    g.world().input().Press(button);
    g.Step();
    g.world().input().Release(button);
    g.Step();
}

json PauseHud() {
    json hud = HudObject(json::array(
        {{{"type", "PauseMenu"}, {"settings", "/PlayerHud"}}, {{"type", "SettingsPanel"}}}));
    return hud;
}

// The scene "S" with the player and the pause menu, and an empty scene `next` to go to.
void AddPauseScenes(TestGame& g, const char* next) {
    AddHudLexicon(g);
    g.Scene("S", json::array({PlayerObject(), PauseHud()}));
    g.Scene(next, json::array());
}

// The scene "Menu" with the settings panel alone.
void AddSettingsMenu(TestGame& g) {
    AddHudLexicon(g);
    g.Scene("Menu", json::array({HudObject(json::array({{{"type", "SettingsPanel"}}}))}));
}

TEST(PauseMenu, TheButtonStopsGameTimeAndGivesBackTheScaleItTook) {
    TestGame g(RegisterHud);
    AddPauseScenes(g, "MainMenu");
    ASSERT_TRUE(g.Start("S")) << g.ProblemText();
    g.world().time().timeScale = 0.5; // slowed by something else: the pause keeps that
    g.Step();
    Press(g, "Cancel");
    EXPECT_EQ(g.world().time().timeScale, 0);
    const double frozen = g.world().time().time;
    g.Step(10);
    EXPECT_EQ(g.world().time().time, frozen);
    std::vector<std::string> shown = DrawnTexts(g);
    for (const char* t : {"Paused", "Resume", "Settings", "Quit to menu"})
        EXPECT_NE(DrawnText(g, t), nullptr) << t << " in " << testing::PrintToString(shown);
    // The settings entry opens the panel; the button backs out of it first, then resumes.
    g.Get<PauseMenu>("/PlayerHud").settings->Open();
    Press(g, "Cancel");
    EXPECT_FALSE(g.Get<SettingsPanel>("/PlayerHud").isOpen());
    EXPECT_EQ(g.world().time().timeScale, 0);
    Press(g, "Cancel");
    EXPECT_EQ(g.world().time().timeScale, 0.5);
    EXPECT_EQ(g.Count("hud.pause", {{"paused", true}}), 1u);
    EXPECT_EQ(g.Count("hud.pause", {{"paused", false}, {"timeScale", 0.5}}), 1u);
    // Quitting to the menu from a pause leaves the time running there.
    g.Get<PauseMenu>("/PlayerHud").Pause();
    g.Get<PauseMenu>("/PlayerHud").QuitToMenu();
    g.Step(3);
    EXPECT_EQ(g.engine().ActiveSceneName(), "MainMenu");
    EXPECT_EQ(g.world().time().timeScale, 0.5);
}

TEST(PauseMenu, LeavingTheSceneWhilePausedGivesTheTimeBack) {
    TestGame g(RegisterHud);
    AddPauseScenes(g, "Next");
    ASSERT_TRUE(g.Start("S")) << g.ProblemText();
    g.Step();
    g.Get<PauseMenu>("/PlayerHud").Pause();
    g.world().scenes().LoadSceneAsync("Next");
    g.Step(3);
    EXPECT_EQ(g.world().time().timeScale, 1);
}

TEST(SettingsPanel, EachSettingIsKeptInItsRangeStoredAndAppliedAtOnce) {
    struct Case {
        const char* what;
        std::function<void(SettingsPanel&)> change;
        const char* key;
        double stored;
        std::function<bool(World&)> applied;
    };
    const Case cases[] = {
        {"volume down a step", [](SettingsPanel& p) { p.VolumeDown(); }, "MasterVolume", 0.9,
         [](World& w) { return std::fabs(MasterVolume(w) - 0.9f) < 1e-4f; }},
        {"volume past the top", [](SettingsPanel& p) { p.SetVolume(3); }, "MasterVolume", 1,
         [](World& w) { return MasterVolume(w) == 1; }},
        {"sensitivity up a step", [](SettingsPanel& p) { p.SensitivityUp(); }, "LookSensitivity",
         1.25, [](World& w) { return w.input().lookSensitivity == 1.25f; }},
        {"sensitivity below the least", [](SettingsPanel& p) { p.SetSensitivity(0); },
         "LookSensitivity", 0.25, [](World& w) { return w.input().lookSensitivity == 0.25f; }},
        {"invert look", [](SettingsPanel& p) { p.ToggleInvertLook(); }, "InvertLook", 1,
         [](World& w) { return w.input().invertLook; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto prefs = SqlitePrefs::OpenInMemory();
        Prefs* store = prefs.get();
        {
            TestGame g(RegisterHud);
            g.UsePrefs(std::move(prefs));
            AddSettingsMenu(g);
            ASSERT_TRUE(g.Start()) << g.ProblemText();
            g.Step();
            c.change(g.Get<SettingsPanel>("/PlayerHud"));
            EXPECT_TRUE(c.applied(g.world()));
            EXPECT_NEAR(store->KindOf(c.key) == Prefs::Kind::Int ? store->GetInt(c.key)
                                                                 : store->GetFloat(c.key),
                        c.stored, 1e-6);
            EXPECT_EQ(g.Count("settings.player"), 1u);
        }
    }
}

TEST(SettingsPanel, StoredValuesApplyAtStartAndOneThatCannotBeUsedIsReported) {
    const std::pair<const char*, std::function<void(Prefs&)>> cases[] = {
        {"a text", [](Prefs& p) { p.SetString("MasterVolume", "loud"); }},
        {"out of range", [](Prefs& p) { p.SetFloat("MasterVolume", 7); }},
    };
    for (const auto& [what, store] : cases) {
        SCOPED_TRACE(what);
        auto prefs = SqlitePrefs::OpenInMemory();
        store(*prefs);
        prefs->SetFloat("LookSensitivity", 2);
        prefs->SetInt("InvertLook", 1);
        TestGame g(RegisterHud);
        g.UsePrefs(std::move(prefs));
        AddSettingsMenu(g);
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step();
        EXPECT_EQ(MasterVolume(g.world()), 1);
        EXPECT_EQ(g.world().input().lookSensitivity, 2); // the good ones still apply
        EXPECT_TRUE(g.world().input().invertLook);
        EXPECT_EQ(g.log().CountLevel(LogLevel::Warning), 1);
    }
}

TEST(ContinueButton, AClickOrAKeyPassesTheLineButNotTheKeyThatBeganTheTalk) {
    const json lines = Conversation(
        json::array({{{"id", 0}, {"links", {1}}},
                     {{"id", 1}, {"actor", "Warden"}, {"dialogueText", "One."}, {"links", {2}}},
                     {{"id", 2}, {"actor", "Warden"}, {"dialogueText", "Two."}, {"links", {3}}},
                     {{"id", 3}, {"actor", "Warden"}, {"dialogueText", "Three."}}}));
    TestGame g([](Registry& r) {
        RegisterDialogue(r);
        RegisterHud(r);
    });
    AddHudLexicon(g);
    json room = Room(true);
    room.push_back(HudObject(json::array({{{"type", "ContinueButton"}}})));
    StartRoom(g, lines, true, room);
    // The key that begins the talk is down in the frame it begins.
    g.world().input().Press("Interact");
    Begin(g);
    g.Step();
    g.world().input().Release("Interact");
    g.Step();
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One."}));
    const GuiDrawCommand* button = DrawnText(g, "Continue  >");
    ASSERT_NE(button, nullptr) << testing::PrintToString(DrawnTexts(g));
    // E passes a line.
    g.world().input().Press("Interact");
    g.Step();
    g.world().input().Release("Interact");
    g.Step(2);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One.", "Two."}));
    // A click on the button passes the next (the GUI's left button, down and up over it): its
    // centre is 130 px left of the right edge and 110 px above the bottom.
    Input& in = g.world().input();
    in.SetMouse({static_cast<float>(g.world().screen().width) - 130, 110});
    in.SetGuiPress(true);
    g.Step();

    in.SetGuiPress(false);
    g.Step(2);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One.", "Two.", "Three."}));
}

} // namespace
} // namespace gloam::test
