// What the player's screen components read of the game alike: whether the screen stands
// aside (the game paused, a conversation on), and the player.
#pragma once

namespace gloam {
class World;
class GameObject;
} // namespace gloam

namespace gloam::hud {

// True while game time stands still (the pause menu) or a conversation runs: the crosshair,
// the prompt and the hit marker give way.
bool PlayerScreenHidden(World& world);
// The object tagged "Player", or nullptr.
GameObject* Player(World& world);

} // namespace gloam::hud
