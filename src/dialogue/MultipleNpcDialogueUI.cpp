// Routing lines to three subtitle panels by who speaks.
#include "dialogue/MultipleNpcDialogueUI.h"

#include "host/Requirements.h"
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

void MultipleNpcDialogueUI::Require(Requirements& r) const {
    GuiDialogueUI::Require(r);
    // Adds one rule per setting; an empty string from the check means the rule holds. The reason
    // given in `why` is the effect the player would notice, and `kind` names the component the
    // setting needs.
    auto need = [&r](const char* setting, bool set, const char* kind, const char* why) {
        r.Rule(
            std::string(setting) + " set",
            [&] {
                if (set) return std::string();
                return r.Who() + " has no " + setting + ": " + why +
                       "; set it to an object with a " + kind;
            },
            setting);
    };
    need("dialogue.pcSubtitle", bool(dialogue.pcSubtitle), "SubtitlePanel",
         "the player's lines have no panel");
    // DirectSubtitle has no fallback panel: with this one unset it logs the line and returns
    // without showing it.
    need("crew1Subtitle", bool(crew1Subtitle), "SubtitlePanel",
         "the lines of a speaker who is neither the player nor the conversant are lost");
    need("pcPortraitImage", bool(pcPortraitImage), "PortraitLabel",
         "the player's portrait is not shown");
    need("npcPortraitImage", bool(npcPortraitImage), "PortraitLabel",
         "the conversant's portrait is not shown");
    need("crew1PortraitImage", bool(crew1PortraitImage), "PortraitLabel",
         "a third speaker's portrait is not shown");
}

void MultipleNpcDialogueUI::ShowSubtitle(const Subtitle& subtitle) {
    // The player test comes first: the player's lines go to the player panel whoever the
    // conversant is. The conversant is compared by transform identity; two absent match.
    if (subtitle.speakerInfo.IsPlayer()) {
        DirectSubtitle(subtitle, dialogue.pcSubtitle, "dialogue.pcSubtitle", pcPortraitImage,
                       "pcPortraitImage");
        return;
    }
    TalkworkController* kit = TalkworkController::Find(world());
    // Read anew for each line, so a change of conversant takes effect at the next one. Without a
    // kit the reference is empty: a speaker with no transform then goes to the NPC panel, and a
    // speaker with one goes to the crew-1 panel.
    const Ref<Transform> conversant = kit ? kit->currentConversant() : Ref<Transform>{};
    if (subtitle.speakerInfo.transform == conversant)
        DirectSubtitle(subtitle, dialogue.npcSubtitle, "dialogue.npcSubtitle", npcPortraitImage,
                       "npcPortraitImage");
    else
        DirectSubtitle(subtitle, crew1Subtitle, "crew1Subtitle", crew1PortraitImage,
                       "crew1PortraitImage");
}

// The empty override keeps the base class from reacting to the end of a line. In this class a
// panel is hidden only by DirectSubtitle, just before its next line, and by ShowResponses, for the
// player panel.
void MultipleNpcDialogueUI::HideSubtitle(const Subtitle&) {
    // A line stays on its panel until that panel gets another.
}

void MultipleNpcDialogueUI::ShowResponses(const Subtitle& subtitle,
                                          std::span<const Response> responses, float timeout) {
    // Only the player panel is cleared, before the base opens the menu; the NPC and crew-1 panels
    // are not touched here, so the line being answered can stay readable beside the choices.
    if (SubtitlePanel* player = dialogue.pcSubtitle.Get()) player->Hide();
    GuiDialogueUI::ShowResponses(subtitle, responses, timeout);
}

// Portrait and panel are handled independently, portrait first. A missing portrait is logged and
// the line still goes on; a missing panel ends the call, by which time the portrait has already
// changed to the new speaker.
void MultipleNpcDialogueUI::DirectSubtitle(const Subtitle& subtitle,
                                           const Ref<SubtitlePanel>& panel,
                                           const char* panelSetting,
                                           const Ref<PortraitLabel>& portrait,
                                           const char* portraitSetting) {
    // Built from the object's type and path, so that both error messages tell which of several UIs
    // in a scene lacks the part.
    const std::string who = std::string(TypeName()) + " on " + gameObject().Path() + ": ";
    if (PortraitLabel* label = portrait.Get())
        label->SetImage(subtitle.speakerInfo.portrait);
    else
        LogError(who + MissingText("PortraitLabel", portrait.WasSet(), portraitSetting));
    SubtitlePanel* shown = panel.Get();
    if (!shown) {
        // The line's text goes into the log because it appears on no other panel.
        LogError(who + MissingText("SubtitlePanel", panel.WasSet(), panelSetting) +
                 "; the line \"" + subtitle.formattedText.text + "\" is not shown");
        return;
    }
    // Hidden first, so that every line activates its panel anew, also on a panel that
    // already shows one.
    shown->Hide();
    shown->ShowSubtitle(&subtitle);
}

} // namespace gloam
