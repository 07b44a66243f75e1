// Pausing: the time scale taken and given back, and the menu drawn while it is away.
#include "hud/PauseMenu.h"

#include "hud/SettingsPanel.h"
#include "kits/touch/VirtualButton.h"

namespace gloam {

void PauseMenu::Visit(SettingsVisitor& v) {
    HudText::Visit(v);
    v("pauseButton", pauseButton, {"input button that pauses and resumes (Esc in a window)"});
    v("touchButton", touchButton,
      {"name of the on-screen virtual button that pauses and resumes; empty: none"});
    v("menuScene", menuScene, {"the scene Quit to menu loads"});
    v("settings", settings, {"the settings panel the Settings entry opens; none: no entry"});
}

const OpTable& PauseMenu::Ops() const {
    static const OpTable table{Bind("Pause", &PauseMenu::Pause), Bind("Resume", &PauseMenu::Resume),
                               Bind("TogglePause", &PauseMenu::TogglePause),
                               Bind("QuitToMenu", &PauseMenu::QuitToMenu)};
    return table;
}

void PauseMenu::Trace() const {
    if (world().trace().On())
        world().trace().Emit("hud.pause", {{"obj", gameObject().Path()},
                                           {"paused", paused_},
                                           {"timeScale", world().time().timeScale}});
}

void PauseMenu::Pause() {
    // Without this guard a second Pause would save the 0 set by the first one, and the scale to
    // give back would be lost.
    if (paused_) return;
    paused_ = true;
    timeScale_ = world().time().timeScale;
    world().time().timeScale = 0;
    Trace();
}

void PauseMenu::Resume() {
    if (!paused_) return;
    // Closed along with the pause, so that the panel does not stay open over the running game.
    if (SettingsPanel* panel = settings.Get()) panel->Close();
    paused_ = false;
    // A scale of 0 or less saved at the pause would leave the game stopped after Resume, so 1 is
    // used instead: 0.5 comes back as 0.5, but 0 comes back as 1.
    world().time().timeScale = timeScale_ > 0 ? timeScale_ : 1;
    Trace();
}

void PauseMenu::QuitToMenu() {
    // Gives the time scale back before the load is asked for; does nothing when the game is not
    // paused.
    Resume();
    world().scenes().LoadSceneAsync(menuScene, this);
}

void PauseMenu::OnDisable() {
    Resume(); // a scene left while paused must not take the stopped time with it
}

void PauseMenu::Update() {
    const bool pressed =
        world().input().GetButtonDown(pauseButton) ||
        (!touchButton.empty() && touch::TouchInput::GetButtonDown(world(), touchButton));
    if (!pressed) return;
    // The button backs out of the settings first, then out of the pause.
    if (SettingsPanel* panel = settings.Get(); panel && panel->isOpen()) {
        // This uses the press up: the game stays paused, and it takes another press to reach
        // TogglePause.
        panel->Close();
        return;
    }
    TogglePause();
}

void PauseMenu::OnGUI() {
    if (!paused_) return;
    Gui& gui = world().gui();
    const Vec2 screen = ScreenSize(gui);
    const float w = screen.x, h = screen.y;
    GuiStyle shade = gui.skin.none;
    shade.background = {0, 0, 0, 0.55f};
    gui.Box({0, 0, w, h}, "", shade);
    // The shade is already drawn and stays behind the panel, while the menu's own buttons are
    // skipped and cannot be clicked under it.
    if (SettingsPanel* panel = settings.Get(); panel && panel->isOpen()) return; // it draws
    GuiStyle title = TextStyle(gui);
    title.background = {0, 0, 0, 0};
    title.border = {0, 0, 0, 0};
    title.fontSize = 20;
    title.charWidth = 14;
    title.lineHeight = 26;
    const GuiStyle button = ButtonStyle(gui);
    const float bw = 260, bh = 40;
    // With h = 720 the heading is at 250 and the buttons start at 300, 352 and 404.
    float y = h * 0.5f - 110;
    const std::string heading = Text("HUD.Paused", "Paused");
    gui.Label(Fit(gui, heading, title, {w * 0.5f, y}), heading, title);
    y += 50;
    // Places a button at the current y, moves y on by 52 for the next one, and returns whether
    // this one was clicked.
    auto entry = [&](const char* field, const char* fallback) {
        const GuiRect r{w * 0.5f - bw / 2, y, bw, bh};
        y += bh + 12;
        return gui.Button(r, Text(field, fallback), button);
    };
    if (entry("HUD.Resume", "Resume")) Resume();
    // The reference is tested first, so without a panel the entry is never called, y does not move
    // and Quit takes its place with no gap.
    if (settings && entry("HUD.Settings", "Settings")) settings->Open();
    if (entry("HUD.QuitToMenu", "Quit to menu")) QuitToMenu();
}

} // namespace gloam
