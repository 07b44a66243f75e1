// Scheduling the removal of an effect on the kit's timer.
#include "kits/shooter/RemoveAfter.h"

#include "host/Requirements.h"
#include "kits/shooter/ObjectPool.h"
#include "kits/shooter/ShooterTimer.h"

namespace gloam {

// Books a removal on the shared timer at each enabling, numbered so that outdated bookings can be
// told apart.
void RemoveAfter::Require(Requirements& r) const {
    r.AtLeast("seconds", seconds, 0, "a wait cannot run backwards");
}
void RemoveAfter::OnEnable() {
    // With seconds 2 and enablings at 0 s and 1 s, the call at 2 s holds 1 against 2 and is
    // skipped.
    const uint64_t mine = ++enables_;
    if (!timer_) timer_ = &ShooterTimer::Of(world());
    timer_->After(*this, seconds, [mine](Component& c) {
        auto& self = static_cast<RemoveAfter&>(c);
        if (self.enables_ == mine && self.isActiveAndEnabled())
            ObjectPool::Remove(self.gameObject());
    });
}

} // namespace gloam
