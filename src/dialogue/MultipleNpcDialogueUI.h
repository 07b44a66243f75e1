// A conversation UI for more than two voices: the player's lines on the player panel, the
// conversant's on the NPC panel, anybody else's on a third (crew-1) panel, each with the
// speaker's portrait beside it. A line stays after it ends; a response menu clears the
// player panel.
#pragma once

#include "kits/talkwork/GuiDialogueUI.h"
#include "kits/talkwork/PortraitLabel.h"

namespace gloam {

class MultipleNpcDialogueUI : public talkwork::GuiDialogueUI {
    GLOAM_COMPONENT(MultipleNpcDialogueUI)
public:
    Ref<talkwork::PortraitLabel> pcPortraitImage;
    Ref<talkwork::PortraitLabel> npcPortraitImage;
    Ref<talkwork::PortraitLabel> crew1PortraitImage;
    Ref<talkwork::SubtitlePanel> crew1Subtitle;

    void Visit(SettingsVisitor& v) override;
    // Every panel and portrait a line may go to is set.
    void Require(Requirements& r) const override;

    void ShowSubtitle(const talkwork::Subtitle& subtitle) override;
    void HideSubtitle(const talkwork::Subtitle& subtitle) override;
    void ShowResponses(const talkwork::Subtitle& subtitle,
                       std::span<const talkwork::Response> responses, float timeout) override;

    // Shows the line on `panel` with the speaker's portrait on `portrait`; an absent one is
    // logged naming its setting (`panelSetting`, `portraitSetting`), and the line still shows
    // when only the portrait is missing.
    void DirectSubtitle(const talkwork::Subtitle& subtitle,
                        const Ref<talkwork::SubtitlePanel>& panel, const char* panelSetting,
                        const Ref<talkwork::PortraitLabel>& portrait, const char* portraitSetting);
};

} // namespace gloam
