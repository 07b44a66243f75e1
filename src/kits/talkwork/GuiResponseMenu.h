// The immediate-mode GUI response menu: one button per response, drawn in the GUI passes.
#pragma once

#include "kits/talkwork/ResponseMenu.h"

namespace gloam::talkwork {

class GuiResponseMenu : public ResponseMenu {
    GLOAM_COMPONENT(GuiResponseMenu)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    Vec2 position{660, 420};
    Vec2 buttonSize{560, 48};
    float spacing = 8;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    // One button per response, top down; a click picks it.
    void OnGUI() override;
};

} // namespace gloam::talkwork
