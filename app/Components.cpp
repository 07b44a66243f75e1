// Registers the engine's, the kits' and the game's component classes.
#include "Components.h"

#include "doors/DoorComponents.h"
#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/Registry.h"
#include "kits/shooter/ShooterInteraction.h"

namespace gloam {

void RegisterAllComponents(Registry& r) {
    RegisterEngineComponents(r);
    RegisterShooterInteraction(r);
    RegisterDoorComponents(r);
}

void RunContentChecks(const Game& game, Diagnostics& diag) {
    (void)game;
    (void)diag;
}

} // namespace gloam
