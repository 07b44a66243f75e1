// The UI kit's button and its click delivery.
#include "kits/widget/WidgetButton.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam::widget {

void WidgetButton::Visit(SettingsVisitor& v) {
    v("isEnabled", isEnabled, {"a click runs the bindings only while this is on"});
    v("onClick", onClick, {"operations run, in order, when the button is clicked"});
}

void WidgetButton::Require(Requirements& r) const {
    RequireBindings(r, "onClick", onClick, *this);
}

const OpTable& WidgetButton::Ops() const {
    static const OpTable table{Bind("SetEnabledState", &WidgetButton::SetEnabledState)};
    return table;
}

bool WidgetButton::Click() {
    const bool taken = isActiveAndEnabled() && isEnabled;
    if (world().trace().On())
        world().trace().Emit(
            "click", {{"obj", gameObject().Path()}, {"control", "WidgetButton"}, {"taken", taken}});
    if (!taken) return false;
    // Every component of the object may answer; a button with bindings only needs none.
    GameObject& self = gameObject();
    self.SendMessage("OnClick", Value{}, false);
    for (const Binding& b : onClick)
        b.Invoke(self);
    return true;
}

} // namespace gloam::widget
