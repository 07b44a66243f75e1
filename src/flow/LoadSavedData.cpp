// The slot's text run as a script, a frame into the scene.
#include "flow/LoadSavedData.h"

#include "host/Requirements.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

// Restores dialogue variables by having the talkwork controller run the text stored in a
// preference slot. Start queues a step that waits one frame, then loads if loadOnStart is set; the
// LoadData operation does the same work at once, whatever that flag says. A missing slot,
// controller or text ends the load quietly.
void LoadSavedData::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName, {"preference key of the slot"});
    v("loadOnStart", loadOnStart,
      {"restore the variables one frame after the component is first started; when false the "
       "component does nothing on its own"});
}

void LoadSavedData::Require(Requirements& r) const {
    r.NotEmpty("savedGameName", savedGameName, "the slot is the preference under this key");
}

const OpTable& LoadSavedData::Ops() const {
    static const OpTable table{Bind("LoadData", &LoadSavedData::LoadData)};
    return table;
}

void LoadSavedData::Start() {
    StartStep(LoadAfterOneFrame());
}

Step LoadSavedData::LoadAfterOneFrame() {
    co_await NextFrame{};
    // Read after the wait, so a change made during the first frame still counts.
    if (loadOnStart) LoadData();
}

void LoadSavedData::LoadData() {
    if (!world().prefs().HasKey(savedGameName)) return;
    auto* kit = talkwork::TalkworkController::Require(*this);
    if (!kit) return;
    if (const std::optional<std::string> text = kit->ReadSavedText(savedGameName, *this))
        kit->RunSavedText(*text);
}

} // namespace gloam
