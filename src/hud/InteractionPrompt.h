// The prompt under the crosshair that says what the thing in view does ("Open", "Take",
// "Talk"): shown when the interactor shows its prompt, in the current language. The text
// table's field is "Prompt." followed by the interactable's promptText.
#pragma once

#include "hud/HudText.h"

namespace gloam {

class InteractionPrompt : public HudText {
    GLOAM_COMPONENT(InteractionPrompt)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    float offset = 40; // pixels below the screen's centre

    void Visit(SettingsVisitor& v) override;
    void OnGUI() override;
    // What it shows now; empty while no prompt is up.
    std::string shownText();
};

} // namespace gloam
