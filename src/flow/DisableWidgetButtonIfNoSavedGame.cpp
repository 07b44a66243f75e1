// Gating the UI kit's button on the slot.
#include "flow/DisableWidgetButtonIfNoSavedGame.h"

#include "kits/widget/WidgetButton.h"

namespace gloam {

void DisableWidgetButtonIfNoSavedGame::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName, {"preference key tested"});
}

void DisableWidgetButtonIfNoSavedGame::OnEnable() {
    if (auto* button = GetComponent<widget::WidgetButton>())
        button->isEnabled = world().prefs().HasKey(savedGameName);
}

} // namespace gloam
