// The UI kit's components, by scene-file name.
#include "kits/widget/WidgetComponents.h"

#include "host/Registry.h"
#include "kits/widget/WidgetButton.h"
#include "kits/widget/WidgetLabel.h"

namespace gloam {

void RegisterWidgetComponents(Registry& r) {
    r.Add<widget::WidgetButton>();
    r.Add<widget::WidgetLabel>();
}

} // namespace gloam
