// `gloam play` and `gloam shot`: the headless session, stepped at the same fixed frame length,
// drawn through src/render. Real input enters the same input model the script feeds.
#include "Window.h"

#include "render/FrameRenderer.h"
#include "render/GlContext.h"
#include "render/PlayerControls.h"
#include "render/Sound.h"
#include "render/WindowInput.h"

#include <SDL.h>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

namespace gloam {

namespace {

using json = nlohmann::json;

// Game frames of the fixed length run for one drawn frame at most: real time is kept down to
// a drawn rate of 60 / 4 = 15 per second at the default frame length.
constexpr int kCatchUpFrames = 4;
// Drawn frames a second in menus.
constexpr double kMenuFps = 30;

// The screen has the asked size before the start scene wakes, as a device's screen would.
std::function<void(Engine&)> Prepare(const DrawOptions& d,
                                     std::unique_ptr<render::RayRecorder>& rays) {
    return [&d, &rays](Engine& e) {
        e.world().screen().width = d.width;
        e.world().screen().height = d.height;
        e.world().screen().fullScreen = d.fullscreen;
        rays = std::make_unique<render::RayRecorder>(e.world());
    };
}

// Esc: the scene's pause menu (its button "Cancel"), else the scene's own way back to the menu
// (a control that returns there), else a load of the game's first scene.
void MenuKey(Engine& engine, std::vector<std::pair<std::string, json>>& queue) {
    World& w = engine.world();
    GameObject* back = nullptr;
    bool pause = false;
    w.ForEachObject(
        [&](GameObject& obj) {
            if (!obj.activeInHierarchy()) return;
            for (auto& c : obj.components()) {
                if (std::strcmp(c->TypeName(), "PauseMenu") == 0) pause = true;
                if (!back && std::strcmp(c->TypeName(), "BackToMainMenu") == 0) back = &obj;
            }
        },
        false);
    if (pause) {
        queue.emplace_back("press", "Cancel");
        queue.emplace_back("release", "Cancel");
        return;
    }
    if (back) {
        queue.emplace_back("click", back->Path());
        return;
    }
    const auto names = engine.game().sceneNames();
    if (!names.empty() && engine.ActiveSceneName() != names.front())
        queue.emplace_back("load", names.front());
}

} // namespace

int Shot(const RunOptions& o, const DrawOptions& d) {
    std::string error;
    auto context = render::HeadlessContext::Create(error);
    if (!context) {
        std::cerr << "gloam shot: " << error << "\n";
        return 1;
    }
    Session session;
    std::unique_ptr<render::RayRecorder> rays;
    if (!session.Open(o, "shot", Prepare(d, rays))) return session.exitCode;
    World& world = session.world();
    render::FrameRenderer frame(world, rays.get());
    const int64_t frames = session.FramesWanted(o, 1.0);
    for (int64_t i = 0; i < frames && !session.engine().QuitRequested(); ++i) {
        session.Step(o.dt);
    }
    // The GUI lays new windows out in their first frame and shows them from the second. The
    // pointer stays where the script left it; a button or touch held there clicks, and what the
    // click opens (a list) is laid out and shown in the passes after.
    const auto pointer = render::GuiRenderer::InputPointer(world);
    auto hover = pointer;
    hover.down = false;
    const int passes = pointer.down ? 6 : 2;
    render::FrameStats stats;
    for (int pass = 0; pass < passes; ++pass) {
        // The last pass is the one timed: the ones before it lay the GUI out.
        if (d.stats && pass == passes - 1) frame.SetStats(&stats);
        frame.Draw(world.screen().width, world.screen().height, d.debug, o.dt,
                   pass == 2 ? pointer : hover);
    }
    const render::Image image = frame.Read();
    rays.reset();
    if (!session.Finish(o, "shot")) return session.exitCode;
    if (!render::WritePng(d.out, image, error)) {
        std::cerr << "gloam shot: " << error << "\n";
        return 2;
    }
    std::cout << "gloam shot: " << session.engine().ActiveSceneName() << " after "
              << world.time().unscaledTime << " s, " << image.width << "x" << image.height << " -> "
              << d.out << "\n";
    if (d.stats) std::cout << "gloam shot: stats: " << stats.LastFrame() << "\n";
    return 0;
}

int Play(const RunOptions& o, const DrawOptions& d) {
    std::string error;
    auto window = render::WindowContext::Create("Gloam", d.width, d.height, d.fullscreen, error);
    if (!window) {
        std::cerr << "gloam play: " << error << "\n";
        return 1;
    }
    Session session;
    std::unique_ptr<render::RayRecorder> rays;
    if (!session.Open(o, "play", Prepare(d, rays))) return session.exitCode;
    Engine& engine = session.engine();
    World& world = session.world();
    SDL_SetWindowTitle(window->window(), engine.game().title().c_str());
    render::FrameRenderer frame(world, rays.get(), window->window(), window->glContext());
    auto sound = render::Sound::Open(world, error);
    if (!sound) std::cerr << "gloam play: " << error << "\n";

    render::PlayerControls controls;
    render::PlayerControls::Keys keys;
    render::WindowInput input; // real input, applied at the next frame
    bool debug = d.debug, running = true;
    int shownWidth = world.screen().width, shownHeight = world.screen().height;
    bool shownFull = d.fullscreen;
    const double dt = o.dt;
    render::FrameStats stats;
    if (d.stats) frame.SetStats(&stats);
    double behind = 0;
    Uint64 last = SDL_GetPerformanceCounter();
    const int64_t limit = o.frames > 0 || o.seconds > 0 ? session.FramesWanted(o, 0) : -1;
    int64_t ran = 0;

    while (running && !engine.QuitRequested() && (limit < 0 || ran < limit)) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        // A scene with a player looks around with the mouse; menus, a GUI asking for the
        // pointer and a freed pointer (Tab) point and click.
        const bool looking = input.Looking(world, frame.gui());
        if (SDL_GetRelativeMouseMode() != (looking ? SDL_TRUE : SDL_FALSE))
            SDL_SetRelativeMouseMode(looking ? SDL_TRUE : SDL_FALSE);
        int winW = 0, winH = 0;
        window->DrawableSize(winW, winH);
        const int fw = world.screen().width, fh = world.screen().height;
        const float scale = std::min(static_cast<float>(winW) / fw, static_cast<float>(winH) / fh);
        const float offX = (winW - fw * scale) / 2, offY = (winH - fh * scale) / 2;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window->window(), &ww, &wh);
        const float hidpi = ww > 0 ? static_cast<float>(winW) / ww : 1.0f;

        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            render::GuiRenderer::ProcessEvent(&ev);
            switch (ev.type) {
            case SDL_QUIT:
                running = false;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = ev.type == SDL_KEYDOWN;
                switch (ev.key.keysym.scancode) {
                case SDL_SCANCODE_W:
                    keys.forward = down;
                    break;
                case SDL_SCANCODE_S:
                    keys.back = down;
                    break;
                case SDL_SCANCODE_A:
                    keys.left = down;
                    break;
                case SDL_SCANCODE_D:
                    keys.right = down;
                    break;
                case SDL_SCANCODE_LSHIFT:
                case SDL_SCANCODE_RSHIFT:
                    keys.run = down;
                    break;
                default:
                    break;
                }
                if (ev.key.repeat) break;
                if (ev.key.keysym.scancode == SDL_SCANCODE_E)
                    input.queue.emplace_back(down ? "press" : "release", "Interact");
                if (ev.key.keysym.scancode == SDL_SCANCODE_F)
                    input.queue.emplace_back(down ? "press" : "release", "Flashlight");
                // Space and Enter: the conversation's continue button.
                if (ev.key.keysym.scancode == SDL_SCANCODE_SPACE ||
                    ev.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                    ev.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)
                    input.queue.emplace_back(down ? "press" : "release", "Continue");
                if (!down) break;
                if (ev.key.keysym.scancode == SDL_SCANCODE_F1) debug = !debug;
                if (ev.key.keysym.scancode == SDL_SCANCODE_TAB) input.TogglePointer();
                if (ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE) MenuKey(engine, input.queue);
                break;
            }
            case SDL_MOUSEMOTION:
                if (looking) {
                    controls.Look(world, static_cast<float>(ev.motion.xrel),
                                  static_cast<float>(ev.motion.yrel));
                } else if (ev.motion.xrel != 0 || ev.motion.yrel != 0) {
                    // A motion that moved nothing is SDL placing the pointer as the window
                    // opens, not the player's input: the pointer counts from its first move.
                    input.MoveTo(Vec2((ev.motion.x * hidpi - offX) / scale,
                                      (ev.motion.y * hidpi - offY) / scale));
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int b = ev.button.button == SDL_BUTTON_LEFT    ? 0
                              : ev.button.button == SDL_BUTTON_RIGHT ? 1
                                                                     : 2;
                // A button says where the pointer is, moved or not.
                if (!looking)
                    input.MoveTo(Vec2((ev.button.x * hidpi - offX) / scale,
                                      (ev.button.y * hidpi - offY) / scale));
                input.MouseButton(b, ev.type == SDL_MOUSEBUTTONDOWN, looking, world, frame.gui());
                break;
            }
            default:
                break;
            }
        }
        input.QueueMotion(world, looking);

        // Frames of the fixed length, as many as real time calls for, at most kCatchUpFrames:
        // a drawn frame slower than that many lets game time fall behind instead of making
        // the next one slower still.
        const Uint64 now = SDL_GetPerformanceCounter();
        behind += static_cast<double>(now - last) / SDL_GetPerformanceFrequency();
        last = now;
        behind = std::min(behind, dt * kCatchUpFrames);
        while (behind >= dt * 0.999 && !engine.QuitRequested() && (limit < 0 || ran < limit)) {
            behind -= dt;
            input.ApplyFrame(engine);
            controls.Walk(world, rays->inner(), keys, dt);
            session.Step(dt);
            ++ran;
        }
        if (sound) sound->Update();

        // A resolution the game sets resizes the drawable, and takes the window to full
        // screen or back when it says so.
        if (world.screen().fullScreen != shownFull) {
            shownFull = world.screen().fullScreen;
            window->SetFullscreen(shownFull);
        }
        if (world.screen().width != shownWidth || world.screen().height != shownHeight) {
            shownWidth = world.screen().width;
            shownHeight = world.screen().height;
            window->Resize(shownWidth, shownHeight);
        }
        frame.Draw(world.screen().width, world.screen().height, debug, dt,
                   input.PointerForDraw(!looking));
        input.QueueActions(frame.gui());
        frame.scene().BlitToWindow(winW, winH);
        window->Present();
        session.FlushTrace();
        // A menu (a scene without a player) needs no more than kMenuFps drawn frames a
        // second; the time left over is given back to the machine.
        if (!world.FindWithTag("Player")) {
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) /
                                 SDL_GetPerformanceFrequency();
            const double wait = 1.0 / kMenuFps - spent;
            if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000));
        }
    }
    if (d.stats && stats.frames() > 0)
        std::cout << "gloam play: stats: " << stats.frames() << " frames drawn, mean "
                  << stats.Summary() << "\n";
    sound.reset();
    rays.reset();
    if (!session.Finish(o, "play")) return session.exitCode;
    std::cout << "gloam play: " << ran << " frames, scene now " << engine.ActiveSceneName() << "\n";
    return 0;
}

} // namespace gloam
