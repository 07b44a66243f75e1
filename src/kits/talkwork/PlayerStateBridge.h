// Carries the player's state over scene loads: one frame after each load it copies the
// player's record in the store back onto the object tagged as the player. A one-shot flag
// skips the copy of the next load.
#pragma once

#include "kits/talkwork/TalkworkController.h"

#include <string>

namespace gloam::talkwork {

class PlayerStateBridge : public Behaviour {
    GLOAM_COMPONENT(PlayerStateBridge)
public:
    std::string playerTag = "Player";
    std::string variableName = "Player"; // the player's record (see PersistentPlayerData)
    // Set: the next scene load copies nothing. Cleared at every scene load.
    bool skipOnNextLoad = false;

    void Visit(SettingsVisitor& v) override;

    void Awake() override;
    void Update() override;

private:
    Step CopyAfterOneFrame();
    void CopyToPlayer();
    int scene_ = 0; // the scene index last seen; a load gives the new scene a new one
};

} // namespace gloam::talkwork
