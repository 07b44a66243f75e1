// Registers the engine's, the kits' and the game's component classes.
#include "Components.h"

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/Registry.h"

namespace gloam {

void RegisterAllComponents(Registry& r) {
    RegisterEngineComponents(r);
}

void RunContentChecks(const Game& game, Diagnostics& diag) {
    (void)game;
    (void)diag;
}

} // namespace gloam
