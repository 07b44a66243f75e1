// links: gloam_host
// A named message to an object with 8 components of which one answers, against a direct
// virtual call of the same operation.
#include "host/World.h"

#include <benchmark/benchmark.h>

using namespace gloam;

namespace {

struct Answer {
    virtual ~Answer() = default;
    virtual void Damage(float amount) = 0;
};

class Deaf : public Behaviour {
    GLOAM_COMPONENT(Deaf)
};

class Health : public Behaviour, public Answer {
    GLOAM_COMPONENT(Health)
public:
    // At 1e9 neighbouring floats are 64 apart, so taking off 1 rounds back to 1e9 and the value
    // holds however many rounds run.
    float health = 1e9f;
    void Damage(float amount) override { health -= amount; }
    const OpTable& Ops() const override {
        // Built on the first call and shared by every Health; the string here is the name the
        // message must match.
        static const OpTable t{Bind<Health, void, float>("Damage", &Health::Damage)};
        return t;
    }
};

void BM_SendMessageByName(benchmark::State& state) {
    World w;
    GameObject& o = w.CreateObject("Target");
    for (int i = 0; i < 7; ++i)
        o.AddComponent<Deaf>();
    Health& h = o.AddComponent<Health>();
    // Made once outside the loop, so the rounds don't time its construction.
    const Value arg(1.0f);
    for (auto _ : state)
        o.SendMessage("Damage", arg, false);
    benchmark::DoNotOptimize(h.health);
}
BENCHMARK(BM_SendMessageByName);

void BM_DirectVirtualCall(benchmark::State& state) {
    World w;
    Health& h = w.CreateObject("Target").AddComponent<Health>();
    Answer* a = &h;
    // Hides which object the pointer refers to, so the compiler can't turn the virtual call into a
    // direct or inlined one.
    benchmark::DoNotOptimize(a);
    for (auto _ : state) {
        a->Damage(1.0f);
        // Makes each round's store to health count, so the calls can't be folded together.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(h.health);
}
BENCHMARK(BM_DirectVirtualCall);

} // namespace

BENCHMARK_MAIN();
