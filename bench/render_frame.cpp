// links: gloam_render gloam_app
// The bundled scenes drawn by Mesa's software renderer at 1280x720: every scene's frame at the
// default quality (and the Range at the highest), the Range's passes on their own, beside the
// headless frame of the same scene, which draws nothing. The game steps between drawn frames,
// outside the timing, so moving things (the gallery's fan and lift) move as they do in play.
#include <benchmark/benchmark.h>

#include "GameRegistry.h"
#include "controls/SwitchScene.h"
#include "engine/Engine.h"
#include "render/FrameRenderer.h"
#include "render/GlContext.h"

#include <ctime>
#include <epoxy/gl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

using namespace gloam;

// The bundled game, found from the program's place in the build tree (build/bench/).
const std::filesystem::path kContent =
    std::filesystem::canonical("/proc/self/exe").parent_path() / "../../content";

// CPU time of the whole process (the software renderer's threads included), in milliseconds:
// steadier than wall time on a loaded machine.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A bundled scene a second in.
struct BundledScene {
    std::unique_ptr<Engine> engine;
    explicit BundledScene(const std::string& name) {
        engine = std::make_unique<Engine>(bench::GameRegistry());
        Diagnostics diag;
        MemoryLogSink log;
        engine->world().log().AddSink(&log);
        engine->world().screen().width = 1280;
        engine->world().screen().height = 720;
        if (!engine->LoadGame(kContent, diag) || !engine->StartScene(name)) {
            std::string why;
            for (const Problem& p : diag.All())
                why += p.Text() + "\n";
            for (const auto& line : log.lines)
                why += line.text + "\n";
            throw std::runtime_error("the bundled " + name + " doesn't start:\n" + why);
        }
        for (int i = 0; i < 60; ++i)
            engine->Frame(1.0 / 60);
        engine->world().log().RemoveSink(&log);
    }
};

// The Range with the scene switcher's panel over it for the GUI to draw.
struct RangeScene : BundledScene {
    RangeScene() : BundledScene("Range") {
        auto& panel = engine->world().CreateObject("Switcher").AddComponent<SwitchScene>();
        panel.scenes = {{"Range", "Bullets on every surface"}, {"Doors", "Doors that open"}};
        engine->Frame(1.0 / 60);
    }
};

void BM_HeadlessFrame(benchmark::State& state) {
    RangeScene range;
    for (auto _ : state)
        range.engine->Frame(1.0 / 60);
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

// Every bundled scene but NewGame, which loads Level1 at once.
const char* const kScenes[] = {"MainMenu", "Start",           "Doors",        "Range",
                               "Level1",   "Level2",          "Ending",       "Death",
                               "Parlour",  "GalleryCorridor", "GalleryRange", "GalleryWorkshop"};

// One drawn frame of a bundled scene (its index in kScenes) at a quality level, with two game
// frames of 1/60 s stepped before each (a 30 fps player's share), not timed.
void BM_SceneFrame(benchmark::State& state) {
    std::string error;
    auto context = render::HeadlessContext::Create(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    BundledScene scene(kScenes[state.range(0)]);
    World& world = scene.engine->world();
    world.app().SetQualityLevel(static_cast<int>(state.range(1)), true);
    render::FrameRenderer frame(world, nullptr);
    frame.Draw(1280, 720, false);
    glFinish();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.engine->Frame(1.0 / 60);
        scene.engine->Frame(1.0 / 60);
        const double start = ProcessCpuMs();
        state.ResumeTiming();
        frame.Draw(1280, 720, false);
        glFinish(); // the software renderer's work is done when this returns
        state.PauseTiming();
        cpu += ProcessCpuMs() - start;
        state.ResumeTiming();
    }
    // The CPU time of all the renderer's threads per frame.
    state.counters["cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
    state.SetLabel(std::string(kScenes[state.range(0)]) + " " + context->RendererName());
}
void SceneArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"scene", "level"});
    for (int i = 0; i < static_cast<int>(std::size(kScenes)); ++i)
        b->Args({i, 3});
    b->Args({3, 5}); // the Range at the highest level
}
BENCHMARK(BM_SceneFrame)->Apply(SceneArgs)->Unit(benchmark::kMillisecond);

// `pass`: 0 the whole frame, 1 the scene alone, 2 the GUI alone, 3 the scene with every
// shadow map drawn again (as when a light or caster moves each frame). `level`: the quality
// level, 0 the lowest (no shadows), 3 the default, 5 the highest.
void BM_SoftwareFrame(benchmark::State& state) {
    std::string error;
    auto context = render::HeadlessContext::Create(error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    RangeScene range;
    World& world = range.engine->world();
    world.app().SetQualityLevel(static_cast<int>(state.range(1)), true);
    render::FrameRenderer frame(world, nullptr);
    frame.Draw(1280, 720, false);
    const int pass = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (pass == 0) {
            frame.Draw(1280, 720, false);
        } else if (pass == 1 || pass == 3) {
            if (pass == 3) frame.scene().shadows().Invalidate();
            frame.view().Gather(world, 1280, 720, false, nullptr);
            frame.scene().BeginFrame(1280, 720, frame.view().quality.msaaSamples);
            frame.scene().DrawScene(frame.view(), false);
            frame.scene().EndScene();
        } else {
            frame.gui().Draw(world, frame.view(), 1280, 720, 1.0 / 60, {}, false);
        }
        glFinish(); // the software renderer's work is done when this returns
    }
    state.SetLabel(context->RendererName());
}
BENCHMARK(BM_SoftwareFrame)
    ->ArgNames({"pass", "level"})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Args({1, 5})
    ->Args({3, 3})
    ->Args({3, 5})
    ->Args({2, 3})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
