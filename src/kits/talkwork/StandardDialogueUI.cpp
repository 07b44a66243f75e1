// The shared conversation UI behaviour.
#include "kits/talkwork/StandardDialogueUI.h"

namespace gloam::talkwork {

// Sends each line to the panel of its speaker and switches the controls as a conversation opens
// and closes. The panels, the menu and the controls' panel come from the derived class's getters;
// a null one is skipped. Showing and hiding both choose through PanelFor, so a line is hidden on
// the kind of panel that showed it.
SubtitlePanel* StandardDialogueUI::PanelFor(const Subtitle& subtitle) const {
    return subtitle.speakerInfo.IsPlayer() ? playerPanel() : npcPanel();
}

void StandardDialogueUI::HideControls() {
    // ShowSubtitle(nullptr) also forgets the line; Hide would leave its text in the panel.
    if (SubtitlePanel* p = playerPanel()) p->ShowSubtitle(nullptr);
    if (SubtitlePanel* p = npcPanel()) p->ShowSubtitle(nullptr);
    if (ResponseMenu* m = responseMenu()) m->Hide();
}

void StandardDialogueUI::Open() {
    // Cleared before the controls' panel goes active, so it does not open with the last
    // conversation's line.
    HideControls();
    if (GameObject* panel = controlsPanel()) panel->SetActive(true);
}

void StandardDialogueUI::Close() {
    HideControls();
    if (GameObject* panel = controlsPanel()) panel->SetActive(false);
}

void StandardDialogueUI::ShowSubtitle(const Subtitle& subtitle) {
    if (SubtitlePanel* panel = PanelFor(subtitle)) panel->ShowSubtitle(&subtitle);
}

void StandardDialogueUI::HideSubtitle(const Subtitle& subtitle) {
    if (SubtitlePanel* panel = PanelFor(subtitle)) panel->Hide();
}

void StandardDialogueUI::ShowResponses(const Subtitle& subtitle,
                                       std::span<const Response> responses, float timeout) {
    if (ResponseMenu* menu = responseMenu()) menu->Show(subtitle, responses, timeout);
}

void StandardDialogueUI::HideResponses() {
    if (ResponseMenu* menu = responseMenu()) menu->Hide();
}

} // namespace gloam::talkwork
