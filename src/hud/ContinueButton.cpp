// The continue button of the running conversation.
#include "hud/ContinueButton.h"

#include "kits/talkwork/TalkworkController.h"

namespace gloam {

void ContinueButton::Visit(SettingsVisitor& v) {
    HudText::Visit(v);
    v("keys", keys, {"input buttons that also continue the line"});
    v("offset", offset, {"the button's centre from the screen's bottom right corner", "px"});
}

bool ContinueButton::waiting() const {
    const auto* kit = talkwork::TalkworkController::Find(world());
    return kit && kit->lineWaitsForContinue();
}

bool ContinueButton::Continue() {
    auto* kit = talkwork::TalkworkController::Find(world());
    if (!kit || !kit->ContinueLine()) return false;
    waitingSince_ = -1;
    return true;
}

void ContinueButton::Update() {
    const int64_t frame = world().time().frameCount;
    if (!waiting()) {
        waitingSince_ = -1;
        return;
    }
    if (waitingSince_ < 0) waitingSince_ = frame;
    if (waitingSince_ == frame || world().time().timeScale <= 0) return;
    for (const ButtonName& key : keys)
        if (world().input().GetButtonDown(key)) {
            Continue();
            return;
        }
}

void ContinueButton::OnGUI() {
    if (!waiting() || world().time().timeScale <= 0) {
        armed_ = false;
        return;
    }
    Gui& gui = world().gui();
    GuiStyle style = ButtonStyle(gui);
    style.padding = GuiOffset{14, 14, 8, 8};
    const std::string text = Text("HUD.Continue", "Continue") + "  >";
    const Vec2 size = gui.CalcSize(text, style);
    const Vec2 c(gui.screenWidth() - offset.x, gui.screenHeight() - offset.y);
    const GuiRect r{c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
    // Its own press and release rather than a GUI button's: a GUI button would take the
    // pointer from a mouse that looks around, and a line should leave the look alone.
    GuiEvent& e = gui.event();
    const bool over = r.Contains(e.mousePosition.x, e.mousePosition.y);
    if (e.type == GuiEventType::MouseDown && e.button == 0 && over) {
        armed_ = true;
        e.Use();
    } else if (e.type == GuiEventType::MouseUp && e.button == 0 && armed_) {
        armed_ = false;
        e.Use();
        if (over) Continue();
    }
    if (armed_) { // drawn pressed while the press that began on it is held
        style.background = {style.background.r * 0.55f, style.background.g * 0.55f,
                            style.background.b * 0.55f, style.background.a};
        style.padding.left += 1;
        style.padding.top += 1;
    }
    gui.Box(r, text, style);
}

} // namespace gloam
