// Runs a Lua text in the dialogue kit's store a number of seconds of game time after its scene
// starts: the simplest way for a scene to move a quest on or set a variable.
#pragma once

#include "kits/talkwork/TalkworkController.h"

#include <string>

namespace gloam::talkwork {

class RunLuaAfterDelay : public Behaviour {
    GLOAM_COMPONENT(RunLuaAfterDelay)
public:
    float delay = 0; // seconds of game time after the first start
    std::string luaCode;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;

private:
    Step RunAfterDelay();
};

} // namespace gloam::talkwork
