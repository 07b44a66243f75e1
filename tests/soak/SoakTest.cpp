// The bundled tour played again and again in one engine for 100,000 frames (GLOAM_SOAK_FRAMES
// sets another length), with the live heap allocations and the resident memory sampled at the
// end of every loop: after the first loop, which fills pools and caches, neither may grow.
// The samples go to build/soak-samples.csv for bench/README.md.
#include "Components.h"
#include "engine/ConsoleLog.h"
#include "engine/Engine.h"
#include "engine/InputScript.h"
#include "engine/prefs/SqlitePrefs.h"
#include "host/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>
#include <vector>

// The replaced operators pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Every allocation of the process is counted; the soak reads how many are live.
std::atomic<long long> gAllocations{0};
std::atomic<long long> gLive{0};

} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gLive.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    gLive.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gLive.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}

namespace gloam {
namespace {

namespace fs = std::filesystem;

long long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

struct Sample {
    int loop;
    long long frame;
    long long live;
    long long allocations;
    long long residentKiB;
};

TEST(Soak, TheTourLoopedForAHundredThousandFramesKeepsItsMemoryFlat) {
    const char* env = std::getenv("GLOAM_SOAK_FRAMES");
    const long long totalFrames = env && std::atoll(env) > 0 ? std::atoll(env) : 100000;
    const fs::path content = fs::path(GLOAM_SOURCE_DIR) / "content";
    const double dt = 1.0 / 60.0;

    Registry registry;
    RegisterAllComponents(registry);
    Engine engine(registry);
    auto prefs = SqlitePrefs::OpenInMemory();
    engine.SetPrefs(prefs.get());
    MemoryLogSink log;
    engine.world().log().AddSink(&log);
    Diagnostics diag;
    ASSERT_TRUE(engine.LoadGame(content, diag)) << diag.Count() << " problems";
    const std::string start = engine.game().sceneNames().front();

    std::vector<Sample> samples;
    long long frame = 0;
    for (int loop = 0; frame < totalFrames; ++loop) {
        // Each loop starts as a fresh install would: no preferences, the start scene.
        prefs->DeleteAll();
        InputScript tour;
        ASSERT_TRUE(tour.Load(content / "tour.json", diag));
        ASSERT_TRUE(engine.StartScene(start));
        const double began = engine.world().time().unscaledTime;
        const double length = tour.LastTime() + 1.0;
        while (frame < totalFrames) {
            const double at = engine.world().time().unscaledTime - began;
            if (at >= length) break;
            tour.ApplyDue(engine, at + dt);
            engine.Frame(dt);
            ++frame;
        }
        // The log is the test's own sink: what a loop said is not the game's memory.
        log.lines.clear();
        log.lines.shrink_to_fit();
        samples.push_back({loop, frame, gLive.load(), gAllocations.load(), ResidentKiB()});
    }

    {
        std::ofstream csv(fs::path(GLOAM_BINARY_DIR) / "soak-samples.csv");
        csv << "loop,frame,live_allocations,allocations,resident_kib\n";
        for (const Sample& s : samples)
            csv << s.loop << ',' << s.frame << ',' << s.live << ',' << s.allocations << ','
                << s.residentKiB << '\n';
    }
    ASSERT_GE(samples.size(), 3u) << "too few loops to compare; raise GLOAM_SOAK_FRAMES";
    // The last loop may be cut short by the frame budget: compare whole loops only.
    const size_t whole = samples.size() - (samples.back().frame % samples[0].frame ? 1 : 0);
    const Sample& base = samples[1];
    for (size_t i = 2; i < whole; ++i) {
        SCOPED_TRACE("loop " + std::to_string(i));
        // A few allocations of slack for containers whose capacity settles late.
        EXPECT_LE(samples[i].live - base.live, 64) << "live allocations grow loop after loop";
        EXPECT_LE(samples[i].residentKiB - base.residentKiB, 2048) << "resident memory grows";
    }
}

} // namespace
} // namespace gloam
