// links: gloam_host
// Per-frame dispatch: 10,000 objects with one updating component each, one frame of the
// world's update pass, against a plain loop calling the same virtual function on the same
// components, and a dense loop: as many components of the class side by side in one array,
// each called through a Component pointer. The components' Update is kept out of line, so
// every loop makes a real call whatever the compiler sees of the class (a loop turned into
// additions inline would be no reference for a pass of virtual calls).
#include "host/World.h"
#include "host/driver/WorldDriver.h"

#include <benchmark/benchmark.h>

using namespace gloam;

namespace {

class Ticker : public Behaviour {
    GLOAM_COMPONENT(Ticker)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    int value = 0;
    [[gnu::noinline]] void Update() override { ++value; }
};

constexpr int kObjects = 10000;

void BM_WorldUpdatePass(benchmark::State& state) {
    World w;
    for (int i = 0; i < kObjects; ++i)
        w.CreateObject("o" + std::to_string(i)).AddComponent<Ticker>();
    WorldDriver(w).RunStartAndUpdate(); // starts everyone
    for (auto _ : state)
        WorldDriver(w).RunStartAndUpdate();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_WorldUpdatePass);

void BM_PlainLoopSameComponents(benchmark::State& state) {
    World w;
    std::vector<Component*> list;
    for (int i = 0; i < kObjects; ++i)
        list.push_back(&w.CreateObject("o" + std::to_string(i)).AddComponent<Ticker>());
    for (auto _ : state) {
        for (Component* c : list)
            c->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainLoopSameComponents);

void BM_DenseVirtualLoop(benchmark::State& state) {
    std::unique_ptr<Ticker[]> dense(new Ticker[kObjects]);
    std::vector<Component*> list;
    for (int i = 0; i < kObjects; ++i)
        list.push_back(&dense[i]);
    benchmark::DoNotOptimize(list.data());
    for (auto _ : state) {
        for (Component* c : list)
            c->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DenseVirtualLoop);

} // namespace

BENCHMARK_MAIN();
