// Resumable steps: C++20 coroutines owned by a component. A step runs eagerly up to its
// first wait inside the call that creates it; `StartStep` then hands it to the world, which
// resumes it when its wait is over. Waits count game time, so they stop while timeScale is 0.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace gloam {

class StepScheduler;

struct WaitSeconds {
    double seconds = 0;
};
struct NextFrame {};

class Step {
public:
    struct promise_type {
        enum class Wait { None, Seconds, Frame };
        Wait wait = Wait::None;
        double seconds = 0;
        std::exception_ptr error;
        StepScheduler* scheduler = nullptr; // set once the world owns the step
        uint32_t slot = 0;

        Step get_return_object() {
            return Step(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        auto await_transform(WaitSeconds w);
        auto await_transform(NextFrame);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Step() = default;
    explicit Step(Handle h) : h_(h) {}
    Step(Step&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Step& operator=(Step&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() { Reset(); }

    bool Done() const { return !h_ || h_.done(); }
    // No coroutine at all (an operation that returned nothing to wait for).
    bool Empty() const { return !h_; }
    Handle Release() { return std::exchange(h_, {}); }

private:
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// Implemented by the world: records where a waiting step goes next.
class StepScheduler {
public:
    virtual ~StepScheduler() = default;
    virtual void Schedule(Step::Handle h) = 0;
};

struct StepAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Step::Handle h) {
        if (h.promise().scheduler) h.promise().scheduler->Schedule(h);
    }
    void await_resume() const noexcept {}
};

inline auto Step::promise_type::await_transform(WaitSeconds w) {
    wait = Wait::Seconds;
    seconds = w.seconds;
    return StepAwaiter{};
}

inline auto Step::promise_type::await_transform(NextFrame) {
    wait = Wait::Frame;
    return StepAwaiter{};
}

} // namespace gloam
