// The crosshair at the centre of the screen: the interactor's crosshair picture when it has
// one, else a small drawn cross, brighter while something usable is in view. Hidden while the
// game stands still (paused) or a conversation runs.
#pragma once

#include "host/World.h"

namespace gloam {

class Crosshair : public Behaviour {
    GLOAM_COMPONENT(Crosshair)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    float size = 22;     // the cross's width and height, pixels
    float thickness = 2; // pixels
    Color color{0.85f, 0.85f, 0.85f, 0.8f};
    Color focusColor{1, 0.85f, 0.35f, 1}; // while an interactable is in view

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void OnGUI() override;
};

} // namespace gloam
