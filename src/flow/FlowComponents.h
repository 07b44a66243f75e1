// Registers the game-flow components: the saved-game slot and the scene transitions.
#pragma once

namespace gloam {
class Registry;
void RegisterFlowComponents(Registry& r);
} // namespace gloam
