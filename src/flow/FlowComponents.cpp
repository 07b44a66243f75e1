// The game-flow components, by scene-file name.
#include "flow/FlowComponents.h"

#include "flow/BackToMainMenu.h"
#include "flow/DeletePlayerStore.h"
#include "flow/DisableButtonIfNoSavedGame.h"
#include "flow/DisableWidgetButtonIfNoSavedGame.h"
#include "flow/ExitGame.h"
#include "flow/LoadGameScript.h"
#include "flow/LoadLevelAsync.h"
#include "flow/LoadLevelDead.h"
#include "flow/LoadNewGameAsyncAndRevertDatabase.h"
#include "flow/LoadNewLevelOnClick.h"
#include "flow/LoadSavedData.h"
#include "flow/OpenURL.h"
#include "flow/SaveOnStart.h"
#include "host/Registry.h"

namespace gloam {

// Adds the flow component types to the caller's registry, one call per type; a new component needs
// its header included above and its own line here.
void RegisterFlowComponents(Registry& r) {
    r.Add<SaveOnStart>();
    r.Add<LoadGameScript>();
    r.Add<LoadSavedData>();
    r.Add<DeletePlayerStore>();
    // Both gates test the same key but look up different button types, so the component must match
    // the button on its object.
    r.Add<DisableButtonIfNoSavedGame>();
    r.Add<DisableWidgetButtonIfNoSavedGame>();
    r.Add<LoadLevelAsync>();
    r.Add<LoadLevelDead>();
    r.Add<LoadNewGameAsyncAndRevertDatabase>();
    r.Add<LoadNewLevelOnClick>();
    r.Add<BackToMainMenu>();
    r.Add<ExitGame>();
    r.Add<OpenURL>();
}

} // namespace gloam
