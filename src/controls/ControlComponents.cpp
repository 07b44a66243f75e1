// On-screen control components by scene-file type name.
#include "controls/ControlComponents.h"

#include "controls/DragSceneObject.h"
#include "controls/GUIButton.h"
#include "controls/SwitchScene.h"
#include "host/Registry.h"

namespace gloam {

void RegisterControlComponents(Registry& r) {
    r.Add<GUIButton>();
    r.Add<DragSceneObject>();
    r.Add<SwitchScene>();
}

} // namespace gloam
