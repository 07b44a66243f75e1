// Carries the player's state over scene loads: one frame after each load it copies the
// player's record in the store back onto the object tagged as the player. A one-shot flag
// skips the copy of the next load.
#pragma once

#include "kits/talkwork/TalkworkController.h"

#include <string>

namespace gloam::talkwork {

class PlayerStateBridge : public Behaviour {
    GLOAM_COMPONENT(PlayerStateBridge)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    std::string playerTag = "Player";
    std::string variableName = "Player"; // the player's record (see PersistentPlayerData)
    // Set: the next scene load copies nothing. Cleared at every scene load.
    bool skipOnNextLoad = false;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;

    // Sets the skip flag for the next load. A load the bridge has not taken note of yet (the
    // new scene's objects start before the bridge's next update) is taken first, so that the
    // flag is kept for the load after it.
    void SkipNextLoad();

    void Awake() override;
    void Update() override;

private:
    void NoticeLoad();
    Step CopyAfterOneFrame();
    void CopyToPlayer();
    int scene_ = 0; // the scene index last seen; a load gives the new scene a new one
};

} // namespace gloam::talkwork
