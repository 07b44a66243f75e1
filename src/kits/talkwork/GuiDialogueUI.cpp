// The immediate-mode GUI conversation UI's settings.
#include "kits/talkwork/GuiDialogueUI.h"

namespace gloam::talkwork {

void GuiDialogueUI::DialogueControls::Visit(SettingsVisitor& v) {
    v("panel", panel);
    v("npcSubtitle", npcSubtitle);
    v("pcSubtitle", pcSubtitle);
    v("responseMenu", responseMenu);
}

void GuiDialogueUI::Visit(SettingsVisitor& v) {
    v("dialogue", dialogue);
}

} // namespace gloam::talkwork
