// A new game: nothing of the previous game's dialogue state or player state carries over.
#include "flow/LoadNewGameAsyncAndRevertDatabase.h"

#include "host/Requirements.h"
#include "kits/talkwork/PlayerStateBridge.h"

namespace gloam {

void LoadNewGameAsyncAndRevertDatabase::Visit(SettingsVisitor& v) {
    v("newSceneName", newSceneName, {"name of the first scene of the new game"});
}

void LoadNewGameAsyncAndRevertDatabase::Require(Requirements& r) const {
    r.NotEmpty("newSceneName", newSceneName, "the load names the scene it loads");
}

void LoadNewGameAsyncAndRevertDatabase::Start() {
    if (auto* bridge = world().FindFirst<talkwork::PlayerStateBridge>()) bridge->SkipNextLoad();
    if (auto* kit = talkwork::TalkworkController::Require(*this))
        kit->ResetDatabase(talkwork::ResetOption::RevertToDefaultDatabase);
    world().scenes().LoadSceneAsync(newSceneName, this);
}

} // namespace gloam
