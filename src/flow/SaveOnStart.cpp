// The automatic save, a second into the scene.
#include "flow/SaveOnStart.h"

#include "host/Requirements.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

void SaveOnStart::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName, {"preference key of the slot"});
}

void SaveOnStart::Require(Requirements& r) const {
    r.NotEmpty("savedGameName", savedGameName, "the slot is the preference under this key");
}

const OpTable& SaveOnStart::Ops() const {
    static const OpTable table{Bind("SaveNow", &SaveOnStart::SaveNow)};
    return table;
}

void SaveOnStart::Start() {
    StartStep(SaveAfterOneSecond());
}

// Game time: a paused game delays the save; leaving the scene first drops it.
Step SaveOnStart::SaveAfterOneSecond() {
    co_await WaitSeconds{1.0};
    SaveNow();
}

void SaveOnStart::SaveNow() {
    talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this);
    if (!kit) return;
    // Every save text the kit makes is at least its header: empty means it could not make one
    // (the kit said why), and the last good save stays.
    const std::string text = kit->GetSaveText();
    if (text.empty()) {
        LogWarning("SaveOnStart on " + gameObject().Path() +
                   ": the game was not saved; the save in '" + savedGameName + "' is kept");
        return;
    }
    world().prefs().SetString(savedGameName, text);
}

} // namespace gloam
