// Connecting a scene's conversation UI to the dialogue kit.
#include "dialogue/ConnectDialogueUI.h"

#include "kits/talkwork/TalkworkController.h"

namespace gloam {

void ConnectDialogueUI::Visit(SettingsVisitor& v) {
    v("dialogueUI", dialogueUI,
      {"the scene object whose conversation UI the dialogue kit is to use"});
}

void ConnectDialogueUI::Start() {
    if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this))
        kit->SetDialogueUI(dialogueUI.Get());
}

} // namespace gloam
