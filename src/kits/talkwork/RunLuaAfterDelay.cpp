// A Lua text run once, after a delay.
#include "kits/talkwork/RunLuaAfterDelay.h"

namespace gloam::talkwork {

void RunLuaAfterDelay::Visit(SettingsVisitor& v) {
    v("delay", delay);
    v("luaCode", luaCode);
}

void RunLuaAfterDelay::Start() {
    StartStep(RunAfterDelay());
}

Step RunLuaAfterDelay::RunAfterDelay() {
    co_await WaitSeconds{delay};
    if (TalkworkController* kit = TalkworkController::Require(*this))
        kit->RunScript(luaCode, *this);
}

} // namespace gloam::talkwork
