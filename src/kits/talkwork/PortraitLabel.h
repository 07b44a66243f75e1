// A label of the conversation UIs that shows an image: the portrait beside a subtitle panel.
#pragma once

#include "host/Object.h"

namespace gloam::talkwork {

class PortraitLabel : public Behaviour {
    GLOAM_COMPONENT(PortraitLabel)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    const Asset* image = nullptr; // texture; none shows nothing
    Vec2 position{20, 460};
    Vec2 size{96, 96};

    void Visit(SettingsVisitor& v) override;
    // Sets (or, with none, clears) the image.
    void SetImage(const Asset* texture);
    // Draws the image, when there is one.
    void OnGUI() override;
};

} // namespace gloam::talkwork
