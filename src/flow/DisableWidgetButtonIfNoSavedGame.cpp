// Gating the UI kit's button on the slot.
#include "flow/DisableWidgetButtonIfNoSavedGame.h"

#include "host/Requirements.h"
#include "kits/widget/WidgetButton.h"

namespace gloam {

// Sets the widget button's isEnabled from whether the preference key exists, once per enable; the
// slot's text is not read here.
void DisableWidgetButtonIfNoSavedGame::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName, {"preference key tested"});
}

void DisableWidgetButtonIfNoSavedGame::Require(Requirements& r) const {
    r.NotEmpty("savedGameName", savedGameName, "the slot is the preference under this key");
}

void DisableWidgetButtonIfNoSavedGame::OnEnable() {
    // The lookup matches the widget kit's type, so an object without a WidgetButton is left
    // unchanged.
    if (auto* button = GetComponent<widget::WidgetButton>())
        button->isEnabled = world().prefs().HasKey(savedGameName);
}

} // namespace gloam
