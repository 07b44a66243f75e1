// Resumable steps: their slots, the timer heap and the next-frame list, and dropping the steps
// of a component that goes.
#include "host/World.h"

#include <algorithm>

namespace gloam {

void World::StartStep(Component& owner, Step step) {
    Step::Handle h = step.Release();
    if (!h) return;
    if (h.done()) {
        std::exception_ptr err = h.promise().error;
        h.destroy();
        if (err) std::rethrow_exception(err);
        return;
    }
    if (owner.removed_ || !owner.owner_->activeInHierarchy_) {
        h.destroy();
        log_.Error(std::string("A step of ") + owner.TypeName() + " on " + owner.owner_->Path() +
                   " was not started: its object is inactive");
        return;
    }
    uint32_t slot;
    if (!freeSteps_.empty()) {
        slot = freeSteps_.back();
        freeSteps_.pop_back();
    } else {
        slot = static_cast<uint32_t>(steps_.size());
        steps_.push_back({});
    }
    steps_[slot].handle = h;
    steps_[slot].owner = &owner;
    owner.steps_.push_back(slot);
    ++liveSteps_;
    h.promise().scheduler = this;
    h.promise().slot = slot;
    Schedule(h);
}

// The timers are a binary heap kept as std::priority_queue keeps one, the soonest (then the
// first scheduled) on top.
void World::PushTimer(const Timer& t) {
    timers_.push_back(t);
    std::push_heap(timers_.begin(), timers_.end(), std::greater<>{});
}

World::Timer World::PopTimer() {
    std::pop_heap(timers_.begin(), timers_.end(), std::greater<>{});
    const Timer t = timers_.back();
    timers_.pop_back();
    return t;
}

void World::Schedule(Step::Handle h) {
    auto& p = h.promise();
    const uint32_t gen = steps_[p.slot].generation;
    if (p.wait == Step::promise_type::Wait::Seconds) {
        PushTimer({time_.time + p.seconds, timerSeq_++, p.slot, gen, time_.frameCount});
    } else {
        nextFrame_.push_back({p.slot, gen});
        nextFrameStamp_.push_back(time_.frameCount);
    }
}

void World::DropSteps(Component& c) {
    for (uint32_t slot : c.steps_) {
        StepSlot& s = steps_[slot];
        if (++s.generation == 0) s.generation = 1;
        --liveSteps_;
        if (slot == runningSlot_) {
            runningDropped_ = true; // destroyed once it returns control
        } else {
            s.handle.destroy();
            s.handle = {};
            s.owner = nullptr;
            freeSteps_.push_back(slot);
        }
    }
    c.steps_.clear();
}

void World::RunStep(uint32_t slot) {
    StepSlot& s = steps_[slot];
    Step::Handle h = s.handle;
    Component* owner = s.owner;
    const uint32_t prevRunning = runningSlot_;
    const bool prevDropped = runningDropped_;
    runningSlot_ = slot;
    runningDropped_ = false;
    h.resume();
    const bool dropped = runningDropped_;
    runningSlot_ = prevRunning;
    runningDropped_ = prevDropped;
    if (dropped) {
        h.destroy();
        StepSlot& gone = steps_[slot];
        gone.handle = {};
        gone.owner = nullptr;
        // A wait it reached after being dropped must not resume the slot's next step.
        if (++gone.generation == 0) gone.generation = 1;
        freeSteps_.push_back(slot);
        return;
    }
    if (!h.done()) return;
    std::exception_ptr err = h.promise().error;
    h.destroy();
    StepSlot& done = steps_[slot];
    done.handle = {};
    done.owner = nullptr;
    if (++done.generation == 0) done.generation = 1;
    freeSteps_.push_back(slot);
    --liveSteps_;
    std::erase(owner->steps_, slot);
    if (err) Guard(owner, "a step", [&] { std::rethrow_exception(err); });
}

void World::ResumeSteps() {
    // Steps that waited for a frame before this one, then timers that are due; waits that
    // began during this frame resume in a later one.
    std::vector<std::pair<uint32_t, uint32_t>> batch;
    std::vector<std::pair<uint32_t, uint32_t>> keep;
    std::vector<int64_t> keepStamps;
    for (size_t i = 0; i < nextFrame_.size(); ++i) {
        if (nextFrameStamp_[i] < time_.frameCount) {
            batch.push_back(nextFrame_[i]);
        } else {
            keep.push_back(nextFrame_[i]);
            keepStamps.push_back(nextFrameStamp_[i]);
        }
    }
    nextFrame_.swap(keep);
    nextFrameStamp_.swap(keepStamps);
    std::vector<Timer> deferred;
    // Frame lengths add up in floating point (60 frames of 1/60 s fall a hair short of one
    // second), so a wait is due within a tolerance far below any frame length.
    constexpr double kDueTolerance = 1e-7;
    while (!timers_.empty() && timers_.front().due <= time_.time + kDueTolerance) {
        Timer t = PopTimer();
        if (steps_[t.slot].generation != t.generation) continue; // dropped
        if (t.frame == time_.frameCount) {
            deferred.push_back(t);
            continue;
        }
        batch.push_back({t.slot, t.generation});
    }
    for (auto& t : deferred)
        PushTimer(t);
    for (auto [slot, gen] : batch) {
        if (steps_[slot].generation != gen || !steps_[slot].handle) continue;
        RunStep(slot);
    }
}

} // namespace gloam
