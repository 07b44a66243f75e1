// The immediate load; the loader itself answers for an empty or unknown name.
#include "flow/LoadLevelAsync.h"

#include "host/Requirements.h"

namespace gloam {

void LoadLevelAsync::Visit(SettingsVisitor& v) {
    v("newSceneName", newSceneName, {"name of the scene to load"});
}

void LoadLevelAsync::Require(Requirements& r) const {
    r.NotEmpty("newSceneName", newSceneName, "the load names the scene it loads");
}

void LoadLevelAsync::Start() {
    world().scenes().LoadSceneAsync(newSceneName, this);
}

} // namespace gloam
