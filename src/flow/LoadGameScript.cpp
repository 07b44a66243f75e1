// Resuming from the slot, through the level manager or in place.
#include "flow/LoadGameScript.h"

#include "host/Requirements.h"
#include "kits/talkwork/LevelManager.h"

namespace gloam {

// Resumes a saved game from the text under one preference key, on Start when loadOnStart is set or
// through the LoadGame operation. LoadGame reads the text through the dialogue kit, then takes one
// of two routes to restore it.
void LoadGameScript::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName, {"preference key of the slot"});
    v("loadOnStart", loadOnStart,
      {"resume the saved game as soon as the component is first started"});
}

void LoadGameScript::Require(Requirements& r) const {
    r.NotEmpty("savedGameName", savedGameName, "the slot is the preference under this key");
}

const OpTable& LoadGameScript::Ops() const {
    static const OpTable table{Bind("LoadGame", &LoadGameScript::LoadGame)};
    return table;
}

void LoadGameScript::Start() {
    if (loadOnStart) LoadGame();
}

void LoadGameScript::LoadGame() {
    // Tested before the kit is required, so a missing slot ends here.
    if (!world().prefs().HasKey(savedGameName)) return;
    auto* kit = talkwork::TalkworkController::Require(*this);
    if (!kit) return;
    const std::optional<std::string> text = kit->ReadSavedText(savedGameName, *this);
    if (!text) return;
    if (auto* levelManager = world().FindFirst<talkwork::LevelManager>()) {
        levelManager->LoadGame(*text);
        return;
    }
    // Reached only without a level manager; the return above keeps the text from being applied
    // twice.
    kit->ApplySaveText(*text, talkwork::ResetOption::KeepLoadedDatabases);
}

} // namespace gloam
