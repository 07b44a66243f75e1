// The pause menu: the pause button ("Cancel", Esc in a window) or the on-screen one (the touch
// layer's virtual button "Pause") stops game time and shows Resume, Settings and Quit to menu;
// Resume, the button again, or leaving the scene gives the time back as it was. Traces
// "hud.pause" {"paused", "timeScale"}.
#pragma once

#include "hud/HudText.h"

namespace gloam {

class SettingsPanel;

class PauseMenu : public HudText {
    GLOAM_COMPONENT(PauseMenu)
    static constexpr FramePass kPasses = FramePass::Update | FramePass::OnGUI;

public:
    ButtonName pauseButton = "Cancel";
    std::string touchButton = "Pause"; // the on-screen button's virtual name
    SceneName menuScene = "MainMenu";
    Ref<SettingsPanel> settings; // none: the Settings entry is left out

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;
    void Update() override;
    void OnGUI() override;
    void OnDisable() override;

    void Pause();
    void Resume();
    void TogglePause() { paused_ ? Resume() : Pause(); }
    void QuitToMenu();
    bool paused() const { return paused_; }

private:
    void Trace() const;

    bool paused_ = false;
    double timeScale_ = 1; // the time scale the pause took away
};

} // namespace gloam
