// A subtitle panel of the conversation UIs: the speaker's name and the line's text, shown
// while its object is active. Showing an empty line clears and hides it.
#pragma once

#include "kits/talkwork/ConversationModel.h"

#include <optional>

namespace gloam::talkwork {

class SubtitlePanel : public Behaviour {
    GLOAM_COMPONENT(SubtitlePanel)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    // Where the panel is drawn, in GUI pixels from the top left.
    Vec2 position{20, 560};
    Vec2 size{600, 80};
    bool showSpeakerName = true;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;

    // Deactivates the panel's object.
    void Hide();
    // With a subtitle whose text is not empty: remembers it, fills the name and text and
    // activates the panel. Otherwise forgets the current subtitle, clears and hides.
    void ShowSubtitle(const Subtitle* subtitle);

    const std::optional<Subtitle>& currentSubtitle() const { return current_; }
    const std::string& speakerName() const { return speakerName_; }
    const std::string& text() const { return text_; }

    // Draws the speaker's name and the line in a box while the panel is shown.
    void OnGUI() override;

private:
    void SetShown(bool shown);

    std::optional<Subtitle> current_;
    std::string speakerName_;
    std::string text_;
};

} // namespace gloam::talkwork
