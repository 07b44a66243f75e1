// Registers the combat side of the shooter kit: firing, pool, timer, decals, damage handlers.
#pragma once

namespace gloam {
class Registry;
void RegisterShooterCombat(Registry& r);
} // namespace gloam
