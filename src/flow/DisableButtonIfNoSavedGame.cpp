// Gating the engine's button on the slot.
#include "flow/DisableButtonIfNoSavedGame.h"

#include "host/Button.h"
#include "host/Requirements.h"

namespace gloam {

// Copies the presence of one preference key into the button's interactable flag on enable, so a
// save made or deleted later shows only at the next enable.
void DisableButtonIfNoSavedGame::Visit(SettingsVisitor& v) {
    v("savedGameName", savedGameName, {"preference key tested"});
}

void DisableButtonIfNoSavedGame::Require(Requirements& r) const {
    r.NotEmpty("savedGameName", savedGameName, "the slot is the preference under this key");
}

void DisableButtonIfNoSavedGame::OnEnable() {
    // An object without this button is left alone.
    if (Button* button = GetComponent<Button>())
        button->interactable = world().prefs().HasKey(savedGameName);
}

} // namespace gloam
