// links: gloam_host
// Per-frame dispatch: 10,000 objects with one updating component each, one frame of the
// world's update pass, against a plain loop calling the same virtual function on the same
// components (and, for scale, on small objects packed in memory).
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
    void Update() override { ++value; }
};

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct PlainTicker : PlainBase {
    int value = 0;
    void Update() override { ++value; }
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

void BM_PlainVirtualLoopPacked(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> owned;
    std::vector<PlainBase*> list;
    for (int i = 0; i < kObjects; ++i) {
        owned.push_back(std::make_unique<PlainTicker>());
        list.push_back(owned.back().get());
    }
    for (auto _ : state) {
        for (PlainBase* p : list)
            p->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainVirtualLoopPacked);

} // namespace

BENCHMARK_MAIN();
