// The player's screen components by scene-file type name.
#include "hud/HudComponents.h"

#include "host/Registry.h"
#include "hud/ContinueButton.h"
#include "hud/Crosshair.h"
#include "hud/DamageFeedback.h"
#include "hud/HealthAmmoDisplay.h"
#include "hud/HitMarker.h"
#include "hud/InteractionPrompt.h"
#include "hud/PauseMenu.h"
#include "hud/SettingsPanel.h"

namespace gloam {

// Adds each screen component type to the registry, through which scene files name them; a new
// component needs its own Add line here as well as its header above.
void RegisterHudComponents(Registry& r) {
    r.Add<Crosshair>();
    r.Add<InteractionPrompt>();
    r.Add<HealthAmmoDisplay>();
    r.Add<DamageFeedback>();
    r.Add<HitMarker>();
    r.Add<PauseMenu>();
    r.Add<SettingsPanel>();
    r.Add<ContinueButton>();
}

} // namespace gloam
