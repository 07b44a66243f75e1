// Registers the player's screen components: crosshair, prompt, health and ammunition, hurt
// and hit feedback, the pause menu, the settings panel and the continue button.
#pragma once

namespace gloam {
class Registry;
void RegisterHudComponents(Registry& r);
} // namespace gloam
