// The level manager: the scene name recorded at save time, and the resume by scene load.
#include "kits/talkwork/LevelManager.h"

namespace gloam::talkwork {

void LevelManager::Visit(SettingsVisitor& v) {
    v("defaultStartingLevel", defaultStartingLevel,
      {"scene loaded when a saved game names no scene"});
}

const OpTable& LevelManager::Ops() const {
    static const OpTable table{Bind("LoadGame", &LevelManager::LoadGame)};
    return table;
}

// The hook attaches once started, so that a controller later in the same scene is awake.
void LevelManager::Start() {
    Attach();
}

void LevelManager::OnEnable() {
    if (started()) Attach();
}

void LevelManager::Attach() {
    if (!hooks_.Attach(*this, [this](VariableStore& store) { Record(store); }, {}))
        TalkworkController::Require(*this); // names the missing controller
}

void LevelManager::OnDisable() {
    hooks_.Detach();
}

void LevelManager::OnDestroy() {
    hooks_.Detach();
}

void LevelManager::Record(VariableStore& store) {
    store.SetVariable(kSavedLevelVariable, world().scenes().ActiveSceneName());
}

void LevelManager::LoadGame(const std::string& saveText) {
    TalkworkController* kit = TalkworkController::Require(*this);
    if (!kit) return;
    if (saveText.empty()) {
        kit->ResetDatabase(ResetOption::KeepLoadedDatabases);
        return;
    }
    const std::optional<LuaValue> recorded =
        kit->store().VariableAfterText(saveText, kSavedLevelVariable);
    if (!recorded) {
        LogWarning("Talkwork: the saved game was not resumed: its save text does not run");
        return;
    }
    std::string scene = recorded->AsText();
    if (scene.empty()) scene = defaultStartingLevel;
    if (!kit->LoadSceneAndApply(scene, saveText))
        LogWarning("Talkwork: the saved game was not resumed: the scene '" + scene +
                   "' could not be loaded");
}

} // namespace gloam::talkwork
