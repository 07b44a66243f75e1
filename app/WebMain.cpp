// The page's program: the same session as `gloam run` and `gloam play`, stepped at the same
// fixed frame length from the browser's animation frames and drawn with WebGL 2 into the
// page's canvas. The page (index.html, written by scripts/web) passes its query as arguments:
//   --input FILE   an input script (a path in the page's files: /content/tour.json)
//   --fast         steps as fast as the browser runs, not in real time (a script's run, its
//                  trace compared with `gloam run`'s)
//   --trace FILE, --scene NAME, --seed N, --memory-prefs, --trace-gui as for `gloam run`.
// The preference store lives in the browser's IndexedDB (emscripten's IDBFS at /prefs), copied
// there after each committed write and as the page hides; a storage the browser refuses keeps
// the preferences in memory with one visible warning.
#include "Session.h"

#include "host/GUITexture.h"
#include "host/Gui.h"
#include "render/FrameRenderer.h"
#include "render/PlayerControls.h"
#include "render/Sound.h"
#include "web/WebInput.h"
#include "web/WebPage.h"

#include <algorithm>
#include <cstdlib>
#include <emscripten.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace gloam {

namespace {

struct PageGame {
    RunOptions run;
    bool fast = false;
    web::WebPage page;
    Session session;
    std::unique_ptr<render::RayRecorder> rays;
    std::unique_ptr<render::FrameRenderer> frame;
    std::unique_ptr<render::Sound> sound;
    std::unique_ptr<web::WebInput> input;
    render::PlayerControls controls;
    int64_t limit = -1, ran = 0;
    double last = 0, behind = 0;
    double stepMs = 0, drawMs = 0;
    int64_t draws = 0;
    bool finished = false;
    std::string storeFile;
    struct {
        long long size = -1, mtime = -1;
    } store[2];
};

PageGame* game = nullptr;

bool ParseArguments(int argc, char** argv, PageGame& g) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--fast")
            g.fast = true;
        else if (a == "--memory-prefs")
            g.run.memoryPrefs = true;
        else if (a == "--trace-gui")
            g.run.traceGui = true;
        else if (a == "--input" && hasValue)
            g.run.input = argv[++i];
        else if (a == "--trace" && hasValue)
            g.run.trace = argv[++i];
        else if (a == "--scene" && hasValue)
            g.run.scene = argv[++i];
        else if (a == "--seed" && hasValue)
            g.run.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--frames" && hasValue)
            g.run.frames = std::strtoll(argv[++i], nullptr, 10);
        else {
            std::cerr << "gloam: the page's argument '" << a << "' is not known\n";
            return false;
        }
    }
    return true;
}

// A committed write shows in the store's files: copy them to the browser's storage then.
void SyncStoreWhenWritten(PageGame& g) {
    if (g.storeFile.empty()) return;
    bool changed = false;
    const std::string files[2] = {g.storeFile, g.storeFile + "-wal"};
    for (int i = 0; i < 2; ++i) {
        struct stat st {};
        const bool there = stat(files[i].c_str(), &st) == 0;
        const long long size = there ? st.st_size : -1;
        const long long mtime = there ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : -1;
        changed = changed || size != g.store[i].size || mtime != g.store[i].mtime;
        g.store[i] = {size, mtime};
    }
    if (changed) web::WebPage::SyncStorage();
}

void Finish(PageGame& g) {
    g.finished = true;
    g.session.Finish(g.run, "web");
    SyncStoreWhenWritten(g);
    web::WebPage::Mark("frames", static_cast<double>(g.ran));
    web::WebPage::Mark("done", 1);
    emscripten_cancel_main_loop();
}

void Frame(void*) {
    PageGame& g = *game;
    if (g.finished) return;
    Engine& engine = g.session.engine();
    World& world = g.session.world();
    const double dt = g.run.dt;
    // The phone turned or the window changed: the screen the game lays out for is the canvas,
    // from the next frame on. A script's run keeps the screen its script sets.
    if (g.page.UpdateSize() && !g.fast) {
        world.screen().width = g.page.width();
        world.screen().height = g.page.height();
    }
    const int W = g.page.width(), H = g.page.height();
    const int fw = world.screen().width, fh = world.screen().height;
    const float scale = std::min(static_cast<float>(W) / fw, static_cast<float>(H) / fh);
    const float offX = (W - fw * scale) / 2, offY = (H - fh * scale) / 2;
    g.input->SetPlacement(g.page.pixelRatio(), scale, offX, offY);
    const bool looking = g.input->Looking();
    g.input->queue.QueueMotion(world, looking);
    if (looking) g.controls.Look(world, g.input->look.x, g.input->look.y);
    g.input->look = Vec2(0);

    const double start = emscripten_get_now();
    auto stepOne = [&] {
        g.input->queue.ApplyFrame(engine);
        g.controls.Walk(world, g.rays->inner(), g.input->keys, dt);
        const double t0 = emscripten_get_now();
        g.session.Step(dt);
        g.stepMs += emscripten_get_now() - t0;
        ++g.ran;
    };
    auto more = [&] { return !engine.QuitRequested() && (g.limit < 0 || g.ran < g.limit); };
    if (g.fast) {
        // A script's run: as many frames as fit in a browser frame's time.
        while (more() && emscripten_get_now() - start < 12)
            stepOne();
    } else {
        const double now = emscripten_get_now();
        g.behind = std::min(g.behind + (now - g.last) / 1000.0, dt * 4);
        g.last = now;
        while (g.behind >= dt * 0.999 && more()) {
            g.behind -= dt;
            stepOne();
        }
    }
    if (g.sound) g.sound->Update();

    const double d0 = emscripten_get_now();
    g.frame->Draw(fw, fh, g.input->debugToggled, dt, g.input->queue.PointerForDraw(!looking));
    g.input->queue.QueueActions(g.frame->gui());
    g.frame->scene().BlitToWindow(W, H);
    g.drawMs += emscripten_get_now() - d0;
    if (++g.draws == 1) web::WebPage::Mark("firstFrameMs", emscripten_get_now());
    web::WebPage::Mark("stepMs", g.ran > 0 ? g.stepMs / g.ran : 0);
    web::WebPage::Mark("drawMs", g.drawMs / g.draws);
    web::WebPage::Mark("frame", static_cast<double>(g.ran));
    web::WebPage::MarkText("scene", engine.ActiveSceneName());
    SyncStoreWhenWritten(g);
    g.session.FlushTrace();
    if (!more()) Finish(g);
}

} // namespace

} // namespace gloam

// Where the last frame put what can be touched, in the page's CSS pixels (origin top left),
// for whoever drives the page (a test harness, an accessibility layer): the UI kit's controls,
// the game GUI's buttons and texts, and the on-screen pictures (the touch buttons).
extern "C" EMSCRIPTEN_KEEPALIVE const char* gloam_web_layout() {
    using namespace gloam;
    using json = nlohmann::json;
    static std::string text;
    if (!game || !game->frame) return "{}";
    PageGame& g = *game;
    World& world = g.session.world();
    const int W = g.page.width(), H = g.page.height();
    const int fw = world.screen().width, fh = world.screen().height;
    const float scale = std::min(static_cast<float>(W) / fw, static_cast<float>(H) / fh);
    const float offX = (W - fw * scale) / 2, offY = (H - fh * scale) / 2;
    const double css = 1 / g.page.pixelRatio();
    auto rect = [&](float x0, float y0, float x1, float y1) {
        return json{(offX + x0 * scale) * css, (offY + y0 * scale) * css, (offX + x1 * scale) * css,
                    (offY + y1 * scale) * css};
    };
    json out = {{"screen", {fw, fh}}, {"canvas", {W * css, H * css}}};
    json controls = json::array(), gui = json::array(), pictures = json::array();
    for (const auto& p : g.frame->gui().placed())
        controls.push_back({{"object", p.object}, {"rect", rect(p.x0, p.y0, p.x1, p.y1)}});
    for (const auto& c : world.gui().drawList().commands) {
        if (c.kind != GuiDrawCommand::Kind::Text && c.kind != GuiDrawCommand::Kind::Texture)
            continue;
        gui.push_back(
            {{"text", c.text}, {"rect", rect(c.rect.x, c.rect.y, c.rect.xMax(), c.rect.yMax())}});
    }
    for (const auto& r : world.gui().drawList().controls)
        gui.push_back({{"button", true}, {"rect", rect(r.x, r.y, r.xMax(), r.yMax())}});
    world.ForEachObject(
        [&](GameObject& obj) {
            if (!obj.activeInHierarchy()) return;
            if (auto* t = obj.GetComponent<GUITexture>()) {
                const Rect r = t->GetScreenRect(); // origin bottom left
                pictures.push_back(
                    {{"object", obj.Path()},
                     {"rect", rect(r.x, fh - r.y - r.height, r.x + r.width, fh - r.y)}});
            }
        },
        false);
    out["controls"] = controls;
    out["gui"] = gui;
    out["pictures"] = pictures;
    out["list"] = g.frame->gui().openList().has_value();
    text = out.dump();
    return text.c_str();
}

// An input-script event from whoever drives the page ({"teleport": ...} and the like), applied
// with the next frame as real input is.
extern "C" EMSCRIPTEN_KEEPALIVE void gloam_web_event(const char* kind, const char* body) {
    using namespace gloam;
    if (!game || !game->input) return;
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        std::cerr << "gloam: the page's event '" << kind << "' is not JSON\n";
        return;
    }
    game->input->queue.queue.emplace_back(kind, std::move(parsed));
}

// A preference's text as the store holds it (empty when missing), for whoever drives the page.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gloam_web_pref(const char* key) {
    static std::string text;
    if (!gloam::game) return "";
    text = gloam::game->session.world().prefs().GetString(key);
    return text.c_str();
}

// An object's world position as JSON ([x, y, z]; null when there is no such object).
extern "C" EMSCRIPTEN_KEEPALIVE const char* gloam_web_position(const char* path) {
    static std::string text;
    if (!gloam::game) return "null";
    const gloam::GameObject* obj = gloam::game->session.world().Find(path);
    if (!obj) return "null";
    const gloam::Vec3 p = obj->transform().position();
    text = nlohmann::json{p.x, p.y, p.z}.dump();
    return text.c_str();
}

// The page hides (another tab, the phone's home screen, a closed tab): the store is saved and
// copied to the browser's storage while it still can be.
extern "C" EMSCRIPTEN_KEEPALIVE void gloam_web_page_hidden() {
    using namespace gloam;
    if (!game || game->finished) return;
    game->session.world().prefs().Save();
    SyncStoreWhenWritten(*game);
    web::WebPage::SyncStorage();
}

int main(int argc, char** argv) {
    using namespace gloam;
    game = new PageGame;
    PageGame& g = *game;
    if (!ParseArguments(argc, argv, g)) return 2;
    std::string error;
    if (!g.page.CreateContext(error)) {
        web::WebPage::ShowWarning("Gloam can't draw here: " + error);
        return 1;
    }
    const std::string refusal = web::WebPage::StorageRefusal();
    if (!g.run.memoryPrefs) {
        if (refusal.empty()) {
            g.run.prefs = std::string(web::WebPage::StoreFolder()) + "/prefs.sqlite";
            g.storeFile = g.run.prefs;
        } else {
            g.run.memoryPrefs = true;
        }
    }
    const bool fast = g.fast;
    if (!fast) g.run.urlHandler = "browser"; // a link opens in a new tab (src/web/OpenLink.cpp)
    if (!g.session.Open(g.run, "web", [&](Engine& e) {
            // The screen is the canvas, as a phone's screen would be; a script sets its own.
            if (!fast) {
                e.world().screen().width = g.page.width();
                e.world().screen().height = g.page.height();
                e.world().screen().fullScreen = true;
            }
            g.rays = std::make_unique<render::RayRecorder>(e.world());
        })) {
        web::WebPage::ShowWarning("Gloam couldn't start: see the browser's console");
        return g.session.exitCode;
    }
    World& world = g.session.world();
    if (!refusal.empty() && g.storeFile.empty() && !fast) {
        const std::string warning = "The browser refused its storage (" + refusal +
                                    "): preferences stay in memory and go when the page closes";
        world.log().Warning(warning);
        web::WebPage::ShowWarning(warning);
    }
    g.frame = std::make_unique<render::FrameRenderer>(world, g.rays.get());
    g.input = std::make_unique<web::WebInput>(g.session.engine(), g.frame->gui());
    g.input->onFirstGesture = [&g, &world] {
        std::string why;
        g.sound = render::Sound::Open(world, why);
        if (!g.sound) std::cerr << "gloam: no sound: " << why << "\n";
        web::WebPage::Mark("sound", g.sound ? 1 : 0);
    };
    if (g.run.frames > 0 || !g.run.input.empty()) g.limit = g.session.FramesWanted(g.run, 0);
    g.last = emscripten_get_now();
    emscripten_set_main_loop_arg(Frame, nullptr, 0, false);
    return 0;
}
