// The per-scene continue-button mode.
#include "dialogue/ContinueButtonSetting.h"

#include "kits/talkwork/TalkworkController.h"

namespace gloam {

// Copies one per-scene flag into the talkwork kit's display settings when the scene starts, as
// Always or Never. Start is the only reader of the flag; if Require yields no controller, nothing
// is written.
void ContinueButtonSetting::Visit(SettingsVisitor& v) {
    v("useContinueButtonThisLevel", useContinueButtonThisLevel,
      {"true: every line waits for the continue button; false: no line waits for it"});
}

void ContinueButtonSetting::Start() {
    using talkwork::ContinueButtonMode;
    if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this))
        kit->displaySettings.subtitleSettings.continueButton =
            useContinueButtonThisLevel ? ContinueButtonMode::Always : ContinueButtonMode::Never;
}

} // namespace gloam
