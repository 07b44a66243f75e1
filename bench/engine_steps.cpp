// links: gloam_host
// Resumable steps: a frame in which none of n waiting steps is due must cost the same
// whatever n is; resuming one of them is a heap pop, O(log n).
#include "host/World.h"
#include "host/driver/WorldDriver.h"

#include <benchmark/benchmark.h>

using namespace gloam;

namespace {

class Waiter : public Behaviour {
    GLOAM_COMPONENT(Waiter)
public:
    int resumed = 0;
    Step WaitThenCount(double seconds) {
        co_await WaitSeconds{seconds};
        ++resumed;
    }
};

// n steps due at staggered times from 1000 s on; frames of 1 ms never reach them.
void BM_FrameWithNoStepDue(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w;
    Waiter& c = w.CreateObject("W").AddComponent<Waiter>();
    for (int i = 0; i < n; ++i)
        c.StartStep(c.WaitThenCount(1000.0 + i * 0.001));
    for (auto _ : state) {
        WorldDriver(w).BeginFrame(1e-9);
        WorldDriver(w).ResumeSteps();
    }
    state.counters["waiting"] = static_cast<double>(w.waitingSteps());
}
BENCHMARK(BM_FrameWithNoStepDue)->Arg(1000)->Arg(10000)->Arg(100000);

// One step due per frame among n waiting; each resumed step starts a new wait far ahead,
// so the number of waiting steps stays n.
class Cycler : public Behaviour {
    GLOAM_COMPONENT(Cycler)
public:
    Step Cycle(double first) {
        double next = first;
        for (;;) {
            co_await WaitSeconds{next - world().time().time};
            next += 1e6;
        }
    }
};

void BM_FrameResumingOneStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    World w;
    Cycler& c = w.CreateObject("W").AddComponent<Cycler>();
    for (int i = 0; i < n; ++i)
        c.StartStep(c.Cycle(0.001 * (i + 1)));
    for (auto _ : state) {
        WorldDriver(w).BeginFrame(0.001);
        WorldDriver(w).ResumeSteps();
    }
    state.counters["waiting"] = static_cast<double>(w.waitingSteps());
}
BENCHMARK(BM_FrameResumingOneStep)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
