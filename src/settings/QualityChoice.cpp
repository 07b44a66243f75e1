// The graphics buttons' click.
#include "settings/QualityChoice.h"

#include "host/World.h"

namespace gloam {

// Reaches the app and the preferences through the clicked component's world, so a button passes
// only itself and two numbers.
void ChooseQuality(Component& clicked, int engineLevel, int storedChoice) {
    World& world = clicked.world();
    world.app().SetQualityLevel(engineLevel, true);
    world.prefs().SetInt(kQualityKey, storedChoice);
}

} // namespace gloam
