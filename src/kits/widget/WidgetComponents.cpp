// The UI kit's components, by scene-file name.
#include "kits/widget/WidgetComponents.h"

#include "host/Registry.h"
#include "kits/widget/WidgetButton.h"
#include "kits/widget/WidgetLabel.h"
#include "kits/widget/WidgetPopupList.h"

namespace gloam {

void RegisterWidgetComponents(Registry& r) {
    r.Add<widget::WidgetButton>();
    r.Add<widget::WidgetLabel>();
    r.Add<widget::WidgetPopupList>();
}

} // namespace gloam
