// The canvas conversation UI's settings.
#include "kits/talkwork/CanvasDialogueUI.h"

namespace gloam::talkwork {

// Nests the panel, the two subtitles and the response menu under the single setting "dialogue" of
// the conversation UI.
void CanvasDialogueUI::DialogueControls::Visit(SettingsVisitor& v) {
    v("panel", panel);
    v("npcSubtitle", npcSubtitle);
    v("pcSubtitle", pcSubtitle);
    v("responseMenu", responseMenu);
}

void CanvasDialogueUI::Visit(SettingsVisitor& v) {
    v("dialogue", dialogue);
}

} // namespace gloam::talkwork
