// Registers the weapons-and-damage components.
#pragma once

namespace gloam {
class Registry;
void RegisterCombatComponents(Registry& r);
} // namespace gloam
