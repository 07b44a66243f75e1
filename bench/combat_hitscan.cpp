// 10,000 hit-scan shots into a scene of 5,000 boxes: the whole shot (firing, the pooled bullet's
// ray, mark, effect from the pool, sound and damage message, the decal manager) against a bare
// ray cast along the same rays in the same world.
#include <benchmark/benchmark.h>

#include "CombatBenchGame.h"
#include "kits/shooter/Firearm.h"
#include "kits/shooter/ShooterLayers.h"

#include <random>
#include <vector>

namespace {

using namespace gloam;
using gloam::bench::BenchGame;
using json = nlohmann::json;

// Times passes of kShots precomputed rays, once fired through the gun and the engine's frames and
// once cast straight at the physics service. Each benchmark builds its own Range, which writes the
// game, starts it and finds the gun before timing begins. The fixed seed gives both the same boxes
// and rays. One iteration is a whole pass, so 5 ms means 500 ns a shot.
constexpr int kBoxes = 5000;
constexpr int kShots = 10000;
constexpr float kReach = 50.0f;
constexpr int kShotsPerFrame = 100; // a frame runs the timers that return effects to the pool

// Parallel arrays: index i in both makes up one ray.
struct Rays {
    std::vector<Vec3> origins, directions;
};

// Boxes of 0.5 to 3 m over 200 x 20 x 200 m, turned at random, tagged by turns as the four
// surface kinds; rays from random points in all directions, as in physics_raycast.
struct Range {
    // Owns the engine that the two pointers below lead into, so they are valid only as long as
    // this Range.
    BenchGame game;
    Engine* engine = nullptr;
    Firearm* gun = nullptr;
    Rays rays;

    Range() {
        // Boxes and rays draw from this one generator in turn, so an added or removed draw changes
        // every value after it.
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> x(-100, 100), y(0, 20), size(0.5f, 3.0f), unit(-1, 1),
            angle(0, 360);
        const char* tags[] = {"Stone", "Metall", "Enemy", "Wood"};
        json objects = json::array(
            {{{"name", "Kit"},
              {"components",
               json::array({{{"type", "ObjectPool"}},
                            {{"type", "DecalManager"}, {"maxDecals", 256}, {"fadeTime", 0}},
                            {{"type", "ShooterTimer"}}})}},
             {{"name", "Shooter"},
              {"children", json::array({{{"name", "Gun"},
                                         {"components", json::array({{{"type", "Firearm"},
                                                                      {"bulletTemplate", "Bullet"},
                                                                      {"ammo", -1}}})}}})}}});
        // Tags go round by index, which gives 5000 / 4 = 1250 boxes of each.
        for (int i = 0; i < kBoxes; ++i)
            objects.push_back(
                {{"name", "Box" + std::to_string(i)},
                 {"tag", tags[i % 4]},
                 {"position", {x(rng), y(rng), x(rng)}},
                 {"rotation", {angle(rng), angle(rng), angle(rng)}},
                 {"components", json::array({{{"type", "BoxCollider"},
                                              {"size", {size(rng), size(rng), size(rng)}}}})}});
        for (int i = 0; i < kShots; ++i) {
            rays.origins.push_back({x(rng), y(rng), x(rng)});
            // The factor 0.3 flattens the rays towards the horizontal. The small x offset turns a
            // draw of (0, 0, 0) into (0.001, 0, 0), which normalizes to (1, 0, 0) instead of
            // dividing by zero.
            rays.directions.push_back(
                glm::normalize(Vec3(unit(rng), unit(rng) * 0.3f, unit(rng)) + Vec3(0.001f, 0, 0)));
        }
        // Template writes the JSON out at once, so one object can be renamed and reused for all
        // four effects.
        json effect = {{"components", json::array({{{"type", "RemoveAfter"}, {"seconds", 0}}})}};
        for (const char* fx : {"StoneFx", "MetallFx", "BloodFx", "DefaultFx"}) {
            effect["name"] = fx;
            game.Template(fx, effect);
        }
        game.Audio("ping", 0.3).Audio("pang", 0.4);
        // The effect and sound names must match those added above. Range is kReach, the same
        // length that BareRaycast casts.
        game.Template("Bullet", {{"name", "Bullet"},
                                 {"components",
                                  json::array({{{"type", "AudioSource"}, {"playOnAwake", false}},
                                               {{"type", "MeshRenderer"}},
                                               {{"type", "HitscanBulletNew"},
                                                {"Range", kReach},
                                                {"m_StoneTemplate", "StoneFx"},
                                                {"m_MetallTemplate", "MetallFx"},
                                                {"m_BloodTemplate", "BloodFx"},
                                                {"m_DefaultTemplate", "DefaultFx"},
                                                {"m_ImpactSounds", {"ping", "pang"}}}})}});
        game.Scene("Range", objects);
        engine = &game.Start();
        // The path follows the object names in the JSON above; renaming Shooter or Gun there means
        // changing it here too.
        gun = engine->world().Find("/Shooter/Gun")->GetComponent<Firearm>();
        engine->Frame(1.0 / 60);
    }

    void ShootAll() {
        Transform& muzzle = gun->transform();
        for (int i = 0; i < kShots; ++i) {
            muzzle.SetPositionAndRotation(rays.origins[i], LookRotation(rays.directions[i]));
            gun->Fire();
            // Frames run after shots 100, 200 and so on up to 10,000, so a pass includes 100 of
            // them in its time. As kShots is a multiple of kShotsPerFrame, no shots are left
            // without a frame at the end of a pass.
            if ((i + 1) % kShotsPerFrame == 0) engine->Frame(1.0 / 60);
        }
    }
};

void WholeShot(benchmark::State& state) {
    Range range;
    range.ShootAll(); // fills the pool: from here on every bullet and effect is reused
    World& w = range.engine->world();
    // Holds the misses counted so far, warm-up included, so that only the timed passes are
    // reported: 300 before and 1500 after 4 passes gives (1500 - 300) / 4 = 300.
    const double hitsBefore = w.stats().Get("misses");
    for (auto _ : state)
        range.ShootAll();
    state.counters["misses_per_pass"] =
        (w.stats().Get("misses") - hitsBefore) / static_cast<double>(state.iterations());
    // A total that includes the warm-up and is not divided by the passes; it stays level however
    // many run, as long as reuse covers the demand.
    state.counters["pool_created"] = w.stats().Get("pool.created");
}

void BareRaycast(benchmark::State& state) {
    Range range;
    PhysicsService& physics = range.engine->world().physics();
    size_t hits = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reported at the end is the hits of one pass, not a
        // sum.
        hits = 0;
        for (int i = 0; i < kShots; ++i)
            if (physics.Raycast(range.rays.origins[i], range.rays.directions[i], kReach,
                                ShooterLayers::BulletMask))
                ++hits;
        // Keeps the compiler from dropping the casts because their result goes unused inside the
        // loop.
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK(WholeShot)->Unit(benchmark::kMillisecond);
BENCHMARK(BareRaycast)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
