// 2,000 loose props dropped in five layers onto a floor, through the engine with their prop
// components (contacts: the shared draw, spins, bounce sounds), against the same boxes through
// the engine without the component; per physics step over six seconds. Bullet's own step on the
// same boxes is measured by physics_props.
#include <benchmark/benchmark.h>

#include "CombatBenchGame.h"

#include <random>

namespace {

using gloam::bench::BenchGame;
using json = nlohmann::json;

constexpr int kSide = 20;   // boxes per row and column of a layer
constexpr int kLayers = 5;  // 20 x 20 x 5 = 2,000 boxes
constexpr int kSteps = 300; // six seconds
constexpr double kStep = 0.02;
// Crate-like 20 kg: the same fall and pile-up as 1 kg boxes (gravity and equal-mass contacts
// scale alike), but the props' random spins, whose size does not scale with the mass, stay
// gentle enough for the pile to settle as real crates would.
constexpr float kMass = 20;

// The boxes of physics_props: a loose grid, each layer 1.6 m above the last, turned a little.
struct Yard {
    BenchGame game;
    gloam::Engine* engine = nullptr;

    explicit Yard(bool props) {
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f), tilt(-0.4f, 0.4f);
        json objects = json::array(
            {{{"name", "Floor"},
              {"position", {0, -0.5, 0}},
              {"components", json::array({{{"type", "BoxCollider"}, {"size", {100, 1, 100}}}})}}});
        int n = 0;
        for (int layer = 0; layer < kLayers; ++layer)
            for (int i = 0; i < kSide; ++i)
                for (int j = 0; j < kSide; ++j) {
                    const float px = (i - kSide / 2) * 1.3f + jitter(rng);
                    const float py = 0.6f + 1.6f * layer;
                    const float pz = (j - kSide / 2) * 1.3f + jitter(rng);
                    const float rx = glm::degrees(tilt(rng)), rz = glm::degrees(tilt(rng));
                    json comps =
                        json::array({{{"type", "RigidBody"}, {"mass", kMass}, {"angularDrag", 0}},
                                     {{"type", "BoxCollider"}},
                                     {{"type", "AudioSource"}, {"playOnAwake", false}}});
                    if (props)
                        comps.push_back({{"type", n % 2 ? "mn_FallingObject" : "mn_DropObject"},
                                         {"m_BounceSounds", {"thud", "clack"}}});
                    objects.push_back({{"name", "Crate" + std::to_string(n++)},
                                       {"position", {px, py, pz}},
                                       {"rotation", {rx, 0, rz}},
                                       {"components", comps}});
                }
        game.Audio("thud", 0.3).Audio("clack", 0.2);
        game.Scene("Yard", objects);
        engine = &game.Start();
    }
};

void PropsStep(benchmark::State& state) {
    Yard yard(true);
    for (auto _ : state)
        yard.engine->Frame(kStep);
    state.counters["bounces_per_step"] = yard.engine->world().stats().Get("audio.oneshot") / kSteps;
}

void PlainBodiesStep(benchmark::State& state) {
    Yard yard(false);
    for (auto _ : state)
        yard.engine->Frame(kStep);
}

BENCHMARK(PropsStep)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainBodiesStep)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
