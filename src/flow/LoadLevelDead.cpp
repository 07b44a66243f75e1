// The delayed load of the death screen.
#include "flow/LoadLevelDead.h"

#include "host/Requirements.h"

namespace gloam {

void LoadLevelDead::Visit(SettingsVisitor& v) {
    v("newSceneName", newSceneName, {"name of the scene to load"});
    v("loadDelay", loadDelay, {"seconds of game time to wait before loading"});
}

void LoadLevelDead::Require(Requirements& r) const {
    r.AtLeast("loadDelay", loadDelay, 0, "a wait cannot run backwards");
}

void LoadLevelDead::Start() {
    StartStep(Whatever());
}

// The delay is taken when the step starts, the name once the wait is over; the loader itself
// answers for an empty or unknown name.
Step LoadLevelDead::Whatever() {
    const float delay = loadDelay;
    co_await WaitSeconds{delay};
    world().scenes().LoadSceneAsync(newSceneName, this);
}

} // namespace gloam
