// Whole levels of 1,000 to 100,000 objects of one kind (crates, doors, walls, lamps, a mix):
// load to the first frame, one settled frame, scene replacement, check and dump, each with its
// fitted complexity, and the same bodies stepped in a bare btDiscreteDynamicsWorld.
//
//   level_scale [--max_objects=N] [benchmark flags]   sizes up to N (50,000 by default)
//   level_scale --write-level KIND N DIR              writes the level as a game folder
//   level_scale --profile KIND N FRAMES [bullet]      settles the level (or its bare Bullet
//       bodies), then runs FRAMES frames with callgrind collecting (FRAMES 0: collects the
//       load to the first frame instead): under valgrind --tool=callgrind
//       --collect-atstart=no, counts of instructions that a loaded machine does not disturb
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <btBulletDynamicsCommon.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "GameRegistry.h"
#include "LevelGen.h"
#include "engine/Dump.h"
#include "engine/Engine.h"

// ---- heap accounting: bytes in use and their peak, for the memory of check and dump

namespace {
// Measures how the engine's costs grow with the number of objects, beside a bare Bullet world
// built from the same scene data. The replaced global operators new and delete keep a running heap
// total and its peak, which the check and dump benchmarks turn into bytes per object. LevelDir
// writes a level folder once per kind and size and LoadLevel makes a running engine from it, while
// BulletLevel builds its bodies straight from the scene's JSON. main writes a level, profiles one,
// or registers and runs the benchmarks; in that last case gMaxObjects must be set before Register
// reads it.
std::atomic<int64_t> gHeapLive{0};
std::atomic<int64_t> gHeapPeak{0};

// Counts the block by malloc_usable_size, which may exceed the size asked for. Untrack reads the
// same figure for the same block, so an allocation and its release cancel out.
void* Track(void* p) {
    if (!p) throw std::bad_alloc();
    const int64_t now = gHeapLive += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gHeapPeak.load();
    // Another thread may raise the peak between the load and the exchange. A failed exchange
    // reloads `peak`, so the loop ends with `now` stored or with a peak at least as high already
    // there.
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void Untrack(void* p) {
    // The size has to be read before free, since the block can't be queried afterwards. Deleting
    // null is legal and counts nothing.
    if (p) gHeapLive -= static_cast<int64_t>(malloc_usable_size(p));
    free(p);
}
} // namespace

void* operator new(size_t n) {
    // malloc(0) may return null, which Track would take for a failure, so an empty request asks
    // for one byte.
    return Track(malloc(n ? n : 1));
}
void* operator new[](size_t n) {
    return Track(malloc(n ? n : 1));
}
void* operator new(size_t n, std::align_val_t a) {
    // The size is rounded up to a multiple of the alignment, as aligned_alloc wants: for n = 20
    // and a = 16, (20 + 15) & ~15 = 32. The mask works because alignments are powers of two.
    return Track(aligned_alloc(static_cast<size_t>(a),
                               (n + static_cast<size_t>(a) - 1) & ~(static_cast<size_t>(a) - 1)));
}
void* operator new[](size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    Untrack(p);
}
void operator delete[](void* p) noexcept {
    Untrack(p);
}
void operator delete(void* p, size_t) noexcept {
    Untrack(p);
}
void operator delete[](void* p, size_t) noexcept {
    Untrack(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Untrack(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Untrack(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Untrack(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Untrack(p);
}

namespace {

using namespace gloam;
using bench::LevelKind;

constexpr double kDt = 0.02;       // one frame, one fixed step
constexpr int kSettleFrames = 200; // four seconds: every crate asleep

// One written game folder per kind and size, kept for the whole run.
const std::filesystem::path& LevelDir(LevelKind kind, int n) {
    static bench::Scratch scratch;
    static std::map<std::pair<int, int>, std::filesystem::path> dirs;
    auto key = std::make_pair(static_cast<int>(kind), n);
    auto it = dirs.find(key);
    if (it != dirs.end()) return it->second;
    std::filesystem::path dir =
        scratch.Path() / (std::string(bench::KindName(kind)) + std::to_string(n));
    if (!bench::WriteLevel(kind, n, dir)) std::fprintf(stderr, "can't write %s\n", dir.c_str());
    // Map nodes don't move when others are added, so the returned reference stays valid over later
    // calls.
    return dirs.emplace(key, dir).first->second;
}

// An engine with the level loaded and its first frame run.
std::unique_ptr<Engine> LoadLevel(LevelKind kind, int n) {
    auto engine = std::make_unique<Engine>(bench::GameRegistry());
    Diagnostics diag;
    if (!engine->LoadGame(LevelDir(kind, n), diag) || !engine->StartScene("Level")) return nullptr;
    engine->Frame(kDt);
    return engine;
}

int SizeArg(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void BM_Load(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    // Writes the folder before timing starts, so the first iteration doesn't pay for it;
    // LoadLevel's own call then finds the path in the map.
    LevelDir(kind, n);
    for (auto _ : state) {
        auto engine = LoadLevel(kind, n);
        if (!engine) {
            state.SkipWithError("the level did not load");
            return;
        }
        state.PauseTiming();
        // Destroyed with the clock stopped; left to the end of the scope, the teardown would count
        // as loading.
        engine.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_SettledFrame(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    auto engine = LoadLevel(kind, n);
    if (!engine) {
        state.SkipWithError("the level did not load");
        return;
    }
    // Untimed. LoadLevel has already run frame 1, so timing begins at frame 202, after 201 * 0.02
    // = 4.02 seconds of game time.
    for (int i = 0; i < kSettleFrames; ++i)
        engine->Frame(kDt);
    for (auto _ : state)
        engine->Frame(kDt);
    state.SetComplexityN(n);
}

// A fresh level's first seconds: the frames after the first while everything falls and comes to
// rest (each frame one fixed step), against BulletSettle's bare steps of the same bodies.
void BM_Settle(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    LevelDir(kind, n);
    for (auto _ : state) {
        state.PauseTiming();
        // Loading and the first frame stay off the clock, which leaves 200 frames in one
        // iteration. The reported time is for all of them together, not per frame.
        auto engine = LoadLevel(kind, n);
        state.ResumeTiming();
        if (!engine) {
            state.SkipWithError("the level did not load");
            return;
        }
        for (int i = 0; i < kSettleFrames; ++i)
            engine->Frame(kDt);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_Replace(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = LoadLevel(kind, n);
        if (!engine) {
            state.SkipWithError("the level did not load");
            return;
        }
        state.ResumeTiming();
        // Timed together with the next frame, so work that the switch leaves for that frame is
        // counted too.
        engine->StartScene("Empty");
        engine->Frame(kDt);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

// Peak heap growth over `base` per object, in bytes.
void MemoryCounter(benchmark::State& state, int64_t base, int n) {
    // For example, a base of 50,000,000 and a peak of 80,000,000 with n = 10,000 give 3,000 bytes
    // per object.
    state.counters["bytes/object"] = static_cast<double>(gHeapPeak.load() - base) / n;
}

// The game is read once, off the clock. The heap it holds is part of the base, so it isn't charged
// to the check.
void BM_Check(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    Game game;
    Diagnostics loadDiag;
    if (!game.Load(LevelDir(kind, n), loadDiag)) {
        state.SkipWithError("the level did not load");
        return;
    }
    // Pulls the peak down to what is in use now; otherwise a higher peak from loading would hide
    // the check's own. It isn't reset between iterations, so the counter shows the hungriest one.
    const int64_t base = gHeapPeak = gHeapLive.load();
    for (auto _ : state) {
        Diagnostics diag;
        Engine::CheckScene(game, bench::GameRegistry(), "Level", diag);
        if (!diag.Empty()) state.SkipWithError("the level has problems");
    }
    MemoryCounter(state, base, n);
    state.SetComplexityN(n);
}

// Counts what the dump writes and keeps none of it.
struct CountingBuf : std::streambuf {
    size_t bytes = 0;
    // The buffer has no put area, so a single character written to the stream lands here, while
    // longer runs go to xsputn. Returning c tells the stream that the write worked.
    int_type overflow(int_type c) override {
        ++bytes;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize count) override {
        bytes += static_cast<size_t>(count);
        return count;
    }
};

void BM_Dump(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    auto engine = LoadLevel(kind, n);
    if (!engine) {
        state.SkipWithError("the level did not load");
        return;
    }
    CountingBuf buf;
    std::ostream out(&buf);
    const int64_t base = gHeapPeak = gHeapLive.load();
    for (auto _ : state)
        WriteDump(engine->world(), out);
    MemoryCounter(state, base, n);
    // buf.bytes adds up over the iterations: 3 dumps of 1,000 objects, 1,500,000 bytes in total,
    // give 500 bytes per object.
    state.counters["dump bytes/object"] =
        static_cast<double>(buf.bytes) / static_cast<double>(state.iterations()) / n;
    state.SetComplexityN(n);
}

// ---- the same bodies in a bare Bullet world

struct BulletLevel {
    // Declaration order matters: the dispatcher points to the config and the world to all four
    // helpers, so they must be built before the world and outlive it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // The world holds raw pointers, so ownership lies in these three vectors. Bodies come last and
    // are destroyed first, before the shapes and motion states they point to.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BulletLevel(const nlohmann::json& scene) {
        world.setGravity(btVector3(0, -9.81f, 0));
        for (const auto& o : scene["objects"])
            Add(o);
    }
    ~BulletLevel() {
        // The vectors are destroyed before the world, whose own destructor walks the objects still
        // in it; taking the bodies out first keeps it from touching freed ones.
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }

    // `frames` frames, each one fixed step, as the engine steps the level.
    void Step(int frames) {
        // With a substep limit of 0 Bullet advances by exactly the time given, in one step,
        // instead of saving up time for fixed substeps.
        for (int i = 0; i < frames; ++i)
            world.stepSimulation(kDt, 0, kDt);
    }

    static btVector3 Vec(const nlohmann::json& j, btVector3 fallback) {
        return j.is_array() ? btVector3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>())
                            : fallback;
    }

    void Add(const nlohmann::json& placed) {
        // An object that names a known template becomes a copy of that template with just the
        // position carried over; its other fields are ignored. Other objects are used as they
        // stand.
        nlohmann::json o = placed;
        for (LevelKind k : bench::kTemplateKinds)
            if (placed.value("template", "") == bench::TemplateName(k)) {
                o = bench::LevelTemplate(k);
                o["position"] = placed["position"];
            }
        const nlohmann::json* body = nullptr;
        std::unique_ptr<btCollisionShape> shape;
        if (!o.contains("components")) return;
        for (const auto& c : o["components"]) {
            const std::string type = c["type"];
            if (type == "RigidBody") body = &c;
            // btBoxShape takes half extents, so the default size of 1 becomes 0.5 on each axis.
            if (type == "BoxCollider")
                shape = std::make_unique<btBoxShape>(
                    Vec(c.value("size", nlohmann::json()), btVector3(1, 1, 1)) * 0.5f);
            if (type == "CapsuleCollider") {
                // btCapsuleShape wants the distance between the centres of the end caps, not the
                // full height: the defaults give 2 - 2 * 0.5 = 1. A height below the diameter is
                // held at 0, which leaves a sphere.
                const float r = c.value("radius", 0.5f), h = c.value("height", 2.0f);
                shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
            }
        }
        if (!shape) return;
        const bool kinematic = body && body->value("isKinematic", false);
        // Bullet takes mass 0 as immovable by forces. That covers a collider without a RigidBody
        // and a kinematic one; other bodies get their own mass, 1 by default.
        const float mass = body && !kinematic ? body->value("mass", 1.0f) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform t = btTransform::getIdentity();
        t.setOrigin(Vec(o.value("position", nlohmann::json()), btVector3(0, 0, 0)));
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape.get(),
                                                      inertia);
        info.m_linearSleepingThreshold = 0.1f;
        info.m_angularSleepingThreshold = 0.1f;
        auto rb = std::make_unique<btRigidBody>(info);
        if (kinematic) {
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb->setActivationState(DISABLE_DEACTIVATION);
        }
        world.addRigidBody(rb.get());
        shapes.push_back(std::move(shape));
        bodies.push_back(std::move(rb));
    }
};

void BM_BulletStep(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    BulletLevel level(bench::LevelScene(kind, n));
    // One step more than kSettleFrames, to match the first frame that LoadLevel runs for the
    // engine.
    level.Step(kSettleFrames + 1);
    for (auto _ : state)
        level.Step(1);
    state.SetComplexityN(n);
}

void BM_BulletLoad(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    // Building the JSON is off the clock, but reading it in BulletLevel's constructor is timed.
    const nlohmann::json scene = bench::LevelScene(kind, n);
    for (auto _ : state) {
        auto level = std::make_unique<BulletLevel>(scene);
        level->Step(1);
        state.PauseTiming();
        level.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_BulletSettle(benchmark::State& state, LevelKind kind) {
    const int n = SizeArg(state);
    const nlohmann::json scene = bench::LevelScene(kind, n);
    for (auto _ : state) {
        state.PauseTiming();
        auto level = std::make_unique<BulletLevel>(scene);
        level->Step(1); // as the level's first frame
        state.ResumeTiming();
        level->Step(kSettleFrames);
        state.PauseTiming();
        level.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

// Settles a level, then collects (under callgrind) the instructions of `frames` more frames.
int Profile(LevelKind kind, int n, int frames, bool bullet) {
    if (frames == 0) {
        const nlohmann::json scene = bench::LevelScene(kind, n);
        // Written before collecting starts, so the LevelDir call inside the measured part is a map
        // lookup.
        LevelDir(kind, n);
        // The toggles work in pairs: with collection off at the start, this one turns it on and
        // the next turns it off. Without --collect-atstart=no they would work the other way round.
        CALLGRIND_TOGGLE_COLLECT;
        if (bullet) {
            BulletLevel level(scene);
            level.Step(1);
            CALLGRIND_TOGGLE_COLLECT;
            return 0;
        }
        // Each phase's wall time, for the share of each in the load.
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        auto engine = std::make_unique<Engine>(bench::GameRegistry());
        Diagnostics diag;
        const bool loaded = engine->LoadGame(LevelDir(kind, n), diag);
        const auto t1 = Clock::now();
        // A failed load skips the scene and the frame, yet the times are still printed; the exit
        // code of 1 marks the failure.
        const bool started = loaded && engine->StartScene("Level");
        const auto t2 = Clock::now();
        if (started) engine->Frame(kDt);
        const auto t3 = Clock::now();
        CALLGRIND_TOGGLE_COLLECT;
        auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        std::fprintf(stderr, "game folder %.1f ms, scene %.1f ms, first frame %.1f ms\n",
                     ms(t1 - t0), ms(t2 - t1), ms(t3 - t2));
        // Tearing the level down is no part of loading it (a sampling profiler would see it).
        (void)engine.release();
        return started ? 0 : 1;
    }
    if (bullet) {
        BulletLevel level(bench::LevelScene(kind, n));
        level.Step(kSettleFrames + 1);
        CALLGRIND_TOGGLE_COLLECT;
        level.Step(frames);
        CALLGRIND_TOGGLE_COLLECT;
        return 0;
    }
    auto engine = LoadLevel(kind, n);
    if (!engine) {
        std::fprintf(stderr, "the level did not load\n");
        return 1;
    }
    for (int i = 0; i < kSettleFrames; ++i)
        engine->Frame(kDt);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < frames; ++i)
        engine->Frame(kDt);
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
}

int gMaxObjects = 50000;

void Register(const char* name, void (*fn)(benchmark::State&, LevelKind),
              std::vector<LevelKind> kinds) {
    for (LevelKind kind : kinds) {
        auto* b = benchmark::RegisterBenchmark(
            (std::string(name) + "/" + bench::KindName(kind)).c_str(), fn, kind);
        for (int n : {1000, 2000, 5000, 10000, 20000, 50000, 100000})
            if (n <= gMaxObjects) b->Arg(n);
        b->ArgName("N")->Unit(benchmark::kMillisecond)->MinTime(0.2)->Complexity(benchmark::oAuto);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write-level") == 0) {
        LevelKind kind;
        const int n = std::atoi(argv[3]);
        if (!bench::ParseLevelKind(argv[2], kind) || n < 0) {
            std::fprintf(stderr,
                         "usage: level_scale --write-level crate|door|wall|lamp|mix N DIR\n");
            return 2;
        }
        return bench::WriteLevel(kind, n, argv[4]) ? 0 : 1;
    }
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--profile") == 0) {
        LevelKind kind;
        if (!bench::ParseLevelKind(argv[2], kind)) {
            std::fprintf(stderr, "usage: level_scale --profile KIND N FRAMES [bullet]\n");
            return 2;
        }
        return Profile(kind, std::atoi(argv[3]), std::atoi(argv[4]),
                       argc == 6 && std::strcmp(argv[5], "bullet") == 0);
    }
    // --max_objects is taken out here because the benchmark library doesn't know it; 14 is the
    // length of "--max_objects=".
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max_objects=", 14) == 0)
            gMaxObjects = std::atoi(argv[i] + 14);
        else
            args.push_back(argv[i]);
    }
    const std::vector<LevelKind> all = {LevelKind::Crate, LevelKind::Door, LevelKind::Wall,
                                        LevelKind::Lamp, LevelKind::Mix};
    const std::vector<LevelKind> bodies = {LevelKind::Crate, LevelKind::Mix};
    Register("Load", BM_Load, all);
    Register("BulletLoad", BM_BulletLoad, bodies);
    Register("SettledFrame", BM_SettledFrame, all);
    Register("BulletStep", BM_BulletStep, bodies);
    Register("Replace", BM_Replace, all);
    Register("Check", BM_Check, all);
    Register("Dump", BM_Dump, all);
    // Settling is timed at the sizes the frame budget is set for, a few whole runs each.
    using Bench = void (*)(benchmark::State&, LevelKind);
    const std::pair<const char*, Bench> settling[] = {{"Settle", BM_Settle},
                                                      {"BulletSettle", BM_BulletSettle}};
    for (const auto& [name, fn] : settling)
        for (LevelKind kind : bodies) {
            auto* b = benchmark::RegisterBenchmark(
                (std::string(name) + "/" + bench::KindName(kind)).c_str(), fn, kind);
            for (int n : {10000, 50000})
                if (n <= gMaxObjects) b->Arg(n);
            // One iteration already covers 200 frames and needs a freshly built level, so the
            // library isn't left to repeat it until a minimum time is met.
            b->ArgName("N")->Unit(benchmark::kMillisecond)->Iterations(1);
        }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
