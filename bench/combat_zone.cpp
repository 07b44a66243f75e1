// A damage zone with 1,000 colliders inside it, per physics step: the zone hurting each of
// them (a random amount, a pain sound, a message to a damage handler) against the same trigger
// and bodies with no zone component, whose step only reports the stays.
#include <benchmark/benchmark.h>

#include "CombatBenchGame.h"

#include <random>

namespace {

using gloam::bench::BenchGame;
using json = nlohmann::json;

constexpr int kVictims = 1000;
constexpr double kStep = 0.02; // one frame, one physics step

// Kinematic spheres scattered inside a 40 x 4 x 40 m trigger, each with a damage handler.
struct Pit {
    BenchGame game;
    gloam::Engine* engine = nullptr;

    explicit Pit(bool withZone) {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> x(-19, 19), y(-1.5f, 1.5f);
        json zone = {
            {"name", "Zone"},
            {"layer", 27},
            {"components",
             json::array({{{"type", "BoxCollider"}, {"size", {40, 4, 40}}, {"isTrigger", true}},
                          {{"type", "AudioSource"}, {"playOnAwake", false}}})}};
        if (withZone)
            zone["components"].push_back(
                {{"type", "Trigger_Damage"}, {"m_DamageSounds", {"ouch", "argh"}}});
        json objects = json::array({zone});
        for (int i = 0; i < kVictims; ++i)
            objects.push_back(
                {{"name", "Victim" + std::to_string(i)},
                 {"position", {x(rng), y(rng), x(rng)}},
                 {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                             {{"type", "SphereCollider"}, {"radius", 0.3}},
                                             {{"type", "EnemyDamageHandler"}, {"health", 1e9}}})}});
        game.Audio("ouch", 0.4).Audio("argh", 0.6);
        game.Scene("Pit", objects);
        engine = &game.Start();
        engine->Frame(kStep); // everyone enters
    }
};

void ZoneStep(benchmark::State& state) {
    Pit pit(true);
    gloam::World& w = pit.engine->world();
    const double before = w.stats().Get("damage");
    for (auto _ : state)
        pit.engine->Frame(kStep);
    state.counters["damage_per_step"] =
        (w.stats().Get("damage") - before) / static_cast<double>(state.iterations());
}

void TriggerOnlyStep(benchmark::State& state) {
    Pit pit(false);
    for (auto _ : state)
        pit.engine->Frame(kStep);
}

BENCHMARK(ZoneStep)->Unit(benchmark::kMillisecond);
BENCHMARK(TriggerOnlyStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
