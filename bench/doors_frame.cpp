// links: gloam_doors gloam_shooter gloam_engine gloam_physics gloam_prefs gloam_host
// The animated doors' per-frame step in a level of 200 doors, each listing 2 player objects and
// 5 enemy groups of 40, against plain loops making the same distance tests on the same positions.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "doors/AnimationDoorScript.h"
#include "host/Animation.h"
#include "host/Audio.h"
#include "host/World.h"
#include "host/driver/WorldDriver.h"

namespace {

using namespace gloam;

constexpr int kDoors = 200;
constexpr int kPlayers = 2;
constexpr int kGroups = 5;
constexpr int kPerGroup = 40;
constexpr uint32_t kPlayerReach = 3;
constexpr uint32_t kEnemyReach = 2;

struct Level {
    World world;
    std::vector<AnimationDoorScript*> doors;
    std::vector<GameObject*> doorObjects;
    std::vector<GameObject*> players;
    std::vector<std::vector<GameObject*>> groups;

    Level() {
        auto open = std::make_unique<AnimationClip>();
        open->name = "open";
        open->length = 1;
        auto close = std::make_unique<AnimationClip>();
        close->name = "close";
        close->length = 1;
        auto sound = std::make_unique<AudioClip>();
        sound->name = "creak";
        sound->length = 1;
        const AnimationClip* openClip = open.get();
        const AnimationClip* closeClip = close.get();
        const AudioClip* creak = sound.get();
        world.assets().Add(std::move(open));
        world.assets().Add(std::move(close));
        world.assets().Add(std::move(sound));

        // Players and enemies roam a 200 x 200 m floor; the doors stand in a row 50 m above it,
        // so every test is made and none starts a move: the steady cost of a quiet frame.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> floor(0, 200);
        auto place = [&](const std::string& name, const std::string& tag) {
            GameObject& o = world.CreateObject(name);
            o.SetTag(tag);
            o.transform().SetPosition(Vec3(floor(rng), 0, floor(rng)));
            return &o;
        };
        for (int p = 0; p < kPlayers; ++p)
            players.push_back(place("Player" + std::to_string(p), "Player"));
        groups.resize(kGroups);
        for (int g = 0; g < kGroups; ++g)
            for (int e = 0; e < kPerGroup; ++e)
                groups[g].push_back(place("Enemy" + std::to_string(g) + "_" + std::to_string(e),
                                          "Enemy" + std::to_string(g)));
        for (int d = 0; d < kDoors; ++d) {
            GameObject& o = world.CreateObject("Door" + std::to_string(d));
            o.transform().SetPosition(Vec3(d, 50, 100));
            o.AddComponent<BoxCollider>();
            o.AddComponent<AudioSource>([](AudioSource& a) { a.playOnAwake = false; });
            o.AddComponent<Animation>([&](Animation& a) {
                a.clips = {openClip, closeClip};
                a.playAutomatically = false;
            });
            auto& door = o.AddComponent<AnimationDoorScript>([&](AnimationDoorScript& s) {
                s.PlayerTag = {"Player", true, true};
                s.DistancePlayer = kPlayerReach;
                s.DistanceEnemy = kEnemyReach;
                for (int g = 0; g < kGroups; ++g)
                    s.EnemyTag.push_back({"Enemy" + std::to_string(g), true, false});
                s.Audio = {creak, creak};
                s._Animation = {openClip, closeClip};
            });
            doors.push_back(&door);
            doorObjects.push_back(&o);
        }
        WorldDriver(world).BeginFrame(1.0 / 60);
        WorldDriver(world).RunStartAndUpdate(); // start-up: the lists are taken
        WorldDriver(world).EndFrame();
    }
};

Level& TheLevel() {
    static Level level;
    return level;
}

// The doors' own per-frame step, called as the frame loop calls it.
void BM_DoorsStep(benchmark::State& state) {
    Level& level = TheLevel();
    for (auto _ : state) {
        for (AnimationDoorScript* d : level.doors)
            d->Update();
        benchmark::ClobberMemory();
    }
    state.counters["tests/frame"] = kDoors * (kPlayers + kGroups * kPerGroup);
}
BENCHMARK(BM_DoorsStep);

// The frame's whole update pass over the same level (the doors and their parts).
void BM_UpdatePass(benchmark::State& state) {
    Level& level = TheLevel();
    for (auto _ : state) {
        WorldDriver(level.world).RunStartAndUpdate();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdatePass);

// The same tests in a plain loop, reading the same objects' positions through raw pointers.
void BM_PlainLoop(benchmark::State& state) {
    Level& level = TheLevel();
    std::vector<float> interactDistance(kDoors);
    std::vector<char> hum(kDoors, 0), shut(kDoors, 1);
    const bool opens[kGroups] = {true, true, true, true, true};
    int starts = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDoors; ++d) {
            const Vec3 door = level.doorObjects[d]->transform().position();
            for (GameObject* p : level.players)
                hum[d] = Distance(p->transform().position(), door) <= float(kPlayerReach);
            interactDistance[d] = hum[d] ? float(kPlayerReach) : float(kEnemyReach);
            for (int g = 0; g < kGroups; ++g)
                for (GameObject* e : level.groups[g])
                    if (Distance(e->transform().position(), door) <= float(kEnemyReach) &&
                        shut[d] && opens[g])
                        ++starts;
        }
        benchmark::DoNotOptimize(starts);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop);

// The same tests on positions copied into packed arrays: what memory layout alone is worth.
void BM_PackedLoop(benchmark::State& state) {
    Level& level = TheLevel();
    std::vector<Vec3> doors, players, enemies;
    for (GameObject* d : level.doorObjects)
        doors.push_back(d->transform().position());
    for (GameObject* p : level.players)
        players.push_back(p->transform().position());
    for (auto& g : level.groups)
        for (GameObject* e : g)
            enemies.push_back(e->transform().position());
    std::vector<float> interactDistance(kDoors);
    std::vector<char> hum(kDoors, 0), shut(kDoors, 1);
    int starts = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDoors; ++d) {
            for (const Vec3& p : players)
                hum[d] = Distance(p, doors[d]) <= float(kPlayerReach);
            interactDistance[d] = hum[d] ? float(kPlayerReach) : float(kEnemyReach);
            for (const Vec3& e : enemies)
                if (Distance(e, doors[d]) <= float(kEnemyReach) && shut[d]) ++starts;
        }
        benchmark::DoNotOptimize(starts);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackedLoop);

} // namespace

BENCHMARK_MAIN();
