// Registers the engine's, the kits' and the game's component classes.
#include "Components.h"

#include "combat/CombatComponents.h"
#include "doors/DoorComponents.h"
#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/Registry.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/shooter/ShooterInteraction.h"
#include "kits/tavex/TavexComponents.h"
#include "props/PropComponents.h"

namespace gloam {

void RegisterAllComponents(Registry& r) {
    RegisterEngineComponents(r);
    RegisterShooterInteraction(r);
    RegisterDoorComponents(r);
    RegisterShooterCombat(r);
    RegisterTavexComponents(r);
    RegisterCombatComponents(r);
    RegisterPropComponents(r);
}

void RunContentChecks(const Game& game, Diagnostics& diag) {
    (void)game;
    (void)diag;
}

} // namespace gloam
