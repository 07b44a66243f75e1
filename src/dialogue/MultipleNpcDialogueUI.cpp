// Routing lines to three subtitle panels by who speaks.
#include "dialogue/MultipleNpcDialogueUI.h"

#include "kits/talkwork/TalkworkController.h"

namespace gloam {

using namespace talkwork;

void MultipleNpcDialogueUI::Visit(SettingsVisitor& v) {
    GuiDialogueUI::Visit(v);
    v("pcPortraitImage", pcPortraitImage,
      {"shows the portrait of the player when the player speaks"});
    v("npcPortraitImage", npcPortraitImage,
      {"shows the portrait of the conversant when the conversant speaks"});
    v("crew1PortraitImage", crew1PortraitImage, {"shows the portrait of any other speaker"});
    v("crew1Subtitle", crew1Subtitle,
      {"the third subtitle panel (crew-1 panel), for lines of any speaker who is neither the "
       "player nor the conversant"});
}

void MultipleNpcDialogueUI::ShowSubtitle(const Subtitle& subtitle) {
    // The player test comes first: the player's lines go to the player panel whoever the
    // conversant is. The conversant is compared by transform identity; two absent match.
    if (subtitle.speakerInfo.IsPlayer()) {
        DirectSubtitle(subtitle, *dialogue.pcSubtitle, *pcPortraitImage);
        return;
    }
    TalkworkController* kit = TalkworkController::Find(world());
    const Ref<Transform> conversant = kit ? kit->currentConversant() : Ref<Transform>{};
    if (subtitle.speakerInfo.transform == conversant)
        DirectSubtitle(subtitle, *dialogue.npcSubtitle, *npcPortraitImage);
    else
        DirectSubtitle(subtitle, *crew1Subtitle, *crew1PortraitImage);
}

void MultipleNpcDialogueUI::HideSubtitle(const Subtitle&) {
    // A line stays on its panel until that panel gets another.
}

void MultipleNpcDialogueUI::ShowResponses(const Subtitle& subtitle,
                                          std::span<const Response> responses, float timeout) {
    dialogue.pcSubtitle->Hide();
    GuiDialogueUI::ShowResponses(subtitle, responses, timeout);
}

void MultipleNpcDialogueUI::DirectSubtitle(const Subtitle& subtitle, SubtitlePanel& panel,
                                           PortraitLabel& portrait) {
    portrait.SetImage(subtitle.speakerInfo.portrait);
    // Hidden first, so that every line activates its panel anew, also on a panel that
    // already shows one.
    panel.Hide();
    panel.ShowSubtitle(&subtitle);
}

} // namespace gloam
