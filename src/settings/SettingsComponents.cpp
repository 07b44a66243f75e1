// The settings and localisation components, by scene-file name.
#include "settings/SettingsComponents.h"

#include "host/Registry.h"
#include "settings/AndroidRezolution.h"
#include "settings/HighGraphics.h"
#include "settings/LocalizeWidgetLabel.h"
#include "settings/LowGraphics.h"
#include "settings/MediumGraphics.h"
#include "settings/UpdateLocalizedWidgetLabels.h"

namespace gloam {

// Hands the registry six component types in a fixed order; a further settings component needs its
// header included and its own Add call here for this function to register it.
void RegisterSettingsComponents(Registry& r) {
    r.Add<LocalizeWidgetLabel>();
    r.Add<UpdateLocalizedWidgetLabels>();
    r.Add<HighGraphics>();
    r.Add<MediumGraphics>();
    r.Add<LowGraphics>();
    r.Add<AndroidRezolution>();
}

} // namespace gloam
