// A Lua text run once, after a delay.
#include "kits/talkwork/RunLuaAfterDelay.h"

#include "host/Requirements.h"

namespace gloam::talkwork {

// Start launches a step that waits `delay` seconds and then runs the Lua text through the
// controller.
void RunLuaAfterDelay::Visit(SettingsVisitor& v) {
    v("delay", delay, {"wait after the first start", "s"});
    v("luaCode", luaCode, {"Lua run in the variable store's sandbox once the wait is over"});
}

void RunLuaAfterDelay::Require(Requirements& r) const {
    r.AtLeast("delay", delay, 0, "a wait cannot run backwards");
}

void RunLuaAfterDelay::Start() {
    StartStep(RunAfterDelay());
}

Step RunLuaAfterDelay::RunAfterDelay() {
    co_await WaitSeconds{delay};
    // The controller is looked up after the wait, so one set up during the delay is still found.
    // With none, Require logs the error and nothing runs.
    if (TalkworkController* kit = TalkworkController::Require(*this))
        kit->RunScript(luaCode, *this);
}

} // namespace gloam::talkwork
