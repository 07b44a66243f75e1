// Registers the doors-and-interaction components of the game.
#pragma once

namespace gloam {
class Registry;
void RegisterDoorComponents(Registry& r);
} // namespace gloam
