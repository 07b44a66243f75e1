// Connecting a scene's conversation UI to the dialogue kit.
#include "dialogue/ConnectDialogueUI.h"

#include "kits/talkwork/TalkworkController.h"

namespace gloam {

void ConnectDialogueUI::Visit(SettingsVisitor& v) {
    v("dialogueUI", dialogueUI);
}

void ConnectDialogueUI::Start() {
    if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this))
        kit->SetDialogueUI(dialogueUI.Get());
}

} // namespace gloam
