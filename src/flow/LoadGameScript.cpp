// Resuming from the slot, through the level manager or in place.
#include "flow/LoadGameScript.h"

#include "kits/talkwork/LevelManager.h"

namespace gloam {

void LoadGameScript::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName);
    v("loadOnStart", loadOnStart);
}

const OpTable& LoadGameScript::Ops() const {
    static const OpTable table{Bind("LoadGame", &LoadGameScript::LoadGame)};
    return table;
}

void LoadGameScript::Start() {
    if (loadOnStart) LoadGame();
}

void LoadGameScript::LoadGame() {
    if (!world().prefs().HasKey(savedGameName)) return;
    const std::string text = world().prefs().GetString(savedGameName);
    if (auto* levelManager = world().FindFirst<talkwork::LevelManager>()) {
        levelManager->LoadGame(text);
        return;
    }
    if (auto* kit = talkwork::TalkworkController::Require(*this))
        kit->ApplySaveText(text, talkwork::ResetOption::KeepLoadedDatabases);
}

} // namespace gloam
