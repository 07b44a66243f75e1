// Shared reads of the player's screen.
#include "hud/HudState.h"

#include "host/World.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam::hud {

// Tells the screen components when to give way and finds the player by tag; without a dialogue
// kit, only stopped time hides them.
bool PlayerScreenHidden(World& world) {
    if (world.time().timeScale <= 0) return true;
    auto* kit = talkwork::TalkworkController::Find(world);
    return kit && kit->isConversationActive();
}

GameObject* Player(World& world) {
    return world.FindWithTag("Player");
}

} // namespace gloam::hud
