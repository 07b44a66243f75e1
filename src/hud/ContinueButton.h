// The conversation's continue button: drawn while a line waits for it, and answered by a click
// or tap on it and by the keys in `keys` ("Interact": E in a window; "Fire1": the left button
// while the mouse looks around). The dialogue kit itself
// reads the button "Continue" (Space and Enter in a window). A key that started the
// conversation in the same frame does not also pass its first line.
#pragma once

#include "hud/HudText.h"

#include <vector>

namespace gloam {

class ContinueButton : public HudText {
    GLOAM_COMPONENT(ContinueButton)
    static constexpr FramePass kPasses = FramePass::Update | FramePass::OnGUI;

public:
    std::vector<ButtonName> keys{ButtonName("Interact"), ButtonName("Fire1")};
    Vec2 offset{130, 110}; // the button's centre, in pixels from the bottom right corner

    void Visit(SettingsVisitor& v) override;
    void Update() override;
    void OnGUI() override;
    // Whether a line waits for the continue button now.
    bool waiting() const;

private:
    bool Continue();
    int64_t waitingSince_ = -1; // the frame the waiting line was first seen; -1 none
    bool armed_ = false;        // a press began on the button and is held
};

} // namespace gloam
