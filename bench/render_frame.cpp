// links: gloam_render gloam_controls gloam_effects gloam_combat gloam_props gloam_tavex
// gloam_shooter gloam_engine gloam_physics gloam_prefs gloam_host The bundled Range drawn by Mesa's
// software renderer at 1280x720 (scene pass, GUI pass, whole frame), beside the headless frame of
// the same scene, which draws nothing.
#include <benchmark/benchmark.h>

#include "combat/CombatComponents.h"
#include "controls/ControlComponents.h"
#include "controls/SwitchScene.h"
#include "effects/EffectComponents.h"
#include "engine/Engine.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/shooter/ShooterInteraction.h"
#include "kits/tavex/TavexComponents.h"
#include "props/PropComponents.h"
#include "render/FrameRenderer.h"
#include "render/GlContext.h"

#include <epoxy/gl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

using namespace gloam;

// The bundled game, found from the program's place in the build tree (build/bench/).
const std::filesystem::path kContent =
    std::filesystem::canonical("/proc/self/exe").parent_path() / "../../content";

// The Range a second in, with the scene switcher's panel over it for the GUI to draw.
struct RangeScene {
    Registry registry;
    std::unique_ptr<Engine> engine;
    RangeScene() {
        RegisterEngineComponents(registry);
        RegisterShooterInteraction(registry);
        RegisterShooterCombat(registry);
        RegisterTavexComponents(registry);
        RegisterCombatComponents(registry);
        RegisterPropComponents(registry);
        RegisterEffectComponents(registry);
        RegisterControlComponents(registry);
        engine = std::make_unique<Engine>(registry);
        Diagnostics diag;
        MemoryLogSink log;
        engine->world().log().AddSink(&log);
        if (!engine->LoadGame(kContent, diag) || !engine->StartScene("Range")) {
            std::string why;
            for (const Problem& p : diag.All())
                why += p.Text() + "\n";
            for (const auto& line : log.lines)
                why += line.text + "\n";
            throw std::runtime_error("the bundled Range doesn't start:\n" + why);
        }
        auto& panel = engine->world().CreateObject("Switcher").AddComponent<SwitchScene>();
        panel.scenes = {{"Range", "Bullets on every surface"}, {"Doors", "Doors that open"}};
        for (int i = 0; i < 60; ++i)
            engine->Frame(1.0 / 60);
    }
};

void BM_HeadlessFrame(benchmark::State& state) {
    RangeScene range;
    for (auto _ : state)
        range.engine->Frame(1.0 / 60);
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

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
