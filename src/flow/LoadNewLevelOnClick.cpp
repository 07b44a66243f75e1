// The delayed load on a click.
#include "flow/LoadNewLevelOnClick.h"

#include "host/Requirements.h"

namespace gloam {

void LoadNewLevelOnClick::Visit(SettingsVisitor& v) {
    v("newSceneName", newSceneName,
      {"name of the scene to load; when empty, the click loads nothing"});
    v("loadDelay", loadDelay, {"seconds of game time between the click and the load"});
}

void LoadNewLevelOnClick::Require(Requirements& r) const {
    r.AtLeast("loadDelay", loadDelay, 0, "a wait cannot run backwards");
}

const OpTable& LoadNewLevelOnClick::Ops() const {
    static const OpTable table{Bind("OnClick", &LoadNewLevelOnClick::OnClick)};
    return table;
}

void LoadNewLevelOnClick::OnClick() {
    StartStep(Whatever());
}

// The delay is taken when the step starts, the name once the wait is over.
Step LoadNewLevelOnClick::Whatever() {
    const float delay = loadDelay;
    co_await WaitSeconds{delay};
    if (newSceneName.empty()) co_return;
    world().scenes().LoadSceneAsync(newSceneName, this);
}

} // namespace gloam
