// Scene loading, the frame loop and the application services.
#include "engine/Engine.h"

#include "host/Suggest.h"
#include "host/driver/WorldDriver.h"

#include <cctype>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace gloam {

Engine::Engine(const Registry& registry)
    : registry_(registry), physics_(MakeBulletPhysics(world_)),
      builder_(world_, registry_, game_.assets()) {
    WorldDriver drive(world_);
    drive.SetScenes(this);
    drive.SetApp(this);
    drive.SetAssets(&game_.assets());
    drive.SetPhysics(physics_.get());
}

Engine::~Engine() {
    // The run's sinks may already be gone; objects go next, while the physics they
    // notify still exists.
    world_.trace().ClearSinks();
    world_.log().ClearSinks();
    for (int round = 0; round < 16 && !world_.roots().empty(); ++round) {
        const std::vector<Ref<GameObject>> all(world_.roots().begin(), world_.roots().end());
        for (auto& r : all)
            if (GameObject* o = r.Get()) WorldDriver(world_).DestroyImmediate(*o);
    }
    WorldDriver(world_).FreeRemoved();
    // A handler that is still busy (a browser left open) is not waited for long; it goes on
    // by itself.
    ReapLinkHandlers(0.5);
}

bool Engine::LoadGame(const std::filesystem::path& dir, Diagnostics& diag) {
    if (!game_.Load(dir, diag)) return false;
    qualityNames_ = game_.qualityNames();
    quality_ = game_.qualityDefault();
    return true;
}

std::string Engine::UnknownSceneText(std::string_view name, const Component* requester) const {
    std::string s = "Scene '" + std::string(name) +
                    "' couldn't be loaded because it is not in the game's scene list";
    if (requester)
        s += std::string(" (asked for by ") + requester->TypeName() + " on " +
             requester->gameObject().Path() + ")";
    return s + " (the scenes: " + Joined(game_.sceneNames()) + ")" +
           DidYouMean(name, game_.sceneNames());
}

bool Engine::StartScene(std::string_view name) {
    if (!game_.HasScene(name)) {
        world_.log().Error(UnknownSceneText(name, nullptr));
        return false;
    }
    if (world_.trace().On()) world_.trace().Emit("scene.load", {{"name", name}});
    return ReplaceScenes(std::string(name));
}

bool Engine::LoadSceneAsync(std::string_view name, const Component* requester) {
    // Only names from the list are accepted, so no name ever becomes a path of its own.
    if (!game_.HasScene(name)) {
        world_.log().Error(UnknownSceneText(name, requester));
        return false;
    }
    if (world_.trace().On()) world_.trace().Emit("scene.load", {{"name", name}});
    pendingLoads_.emplace_back(name);
    return true;
}

bool Engine::ReplaceScenes(const std::string& name) {
    const nlohmann::json* file = game_.SceneFile(name);
    if (!file) {
        world_.log().Error("Scene '" + name +
                           "' couldn't be loaded: its file did not load (run gloam check)");
        return false;
    }
    // Everything but the objects kept across loads goes, at once and with its callbacks;
    // objects those callbacks create in the old scene go too.
    for (int round = 0; round < 16; ++round) {
        std::vector<Ref<GameObject>> old;
        for (GameObject* r : world_.roots())
            if (r->scene() >= 0) old.emplace_back(r);
        if (old.empty()) break;
        for (auto& r : old)
            if (GameObject* o = r.Get()) WorldDriver(world_).DestroyImmediate(*o);
    }
    WorldDriver(world_).FreeRemoved();
    WorldDriver(world_).SetCurrentScene(++sceneCounter_);
    Diagnostics diag;
    auto roots = builder_.Build((*file)["objects"], game_.SceneFileName(name), "/objects", diag);
    for (const Problem& p : diag.All())
        world_.log().Error(p.Text());
    if (!diag.Empty()) {
        world_.log().Error("Scene '" + name + "' has problems and was not started");
        return false;
    }
    activeScene_ = name;
    world_.environment() = game_.EnvironmentOf(name);
    if (world_.trace().On()) world_.trace().Emit("scene.active", {{"name", name}});
    world_.stats().Add("scenes");
    return true;
}

GameObject* Engine::Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
    Diagnostics diag;
    GameObject* o = builder_.Spawn(t, position, rotation, parent, diag);
    for (const Problem& p : diag.All())
        world_.log().Error(p.Text());
    return o;
}

void Engine::SetPrefs(Prefs* prefs) {
    WorldDriver(world_).SetPrefs(prefs);
}

void Engine::DontDestroyOnLoad(GameObject& obj) {
    GameObject& root = obj.transform().root().gameObject();
    WorldDriver(world_).MoveToScene(root, -1);
}

void Engine::Frame(double dt) {
    World& w = world_;
    WorldDriver drive(w);
    drive.BeginFrame(dt);
    Time& t = w.time();
    // Fixed steps as accumulated game time allows.
    fixedAccumulator_ += t.deltaTime;
    const double frameTime = t.time;
    const double frameDelta = t.deltaTime;
    int steps = 0;
    while (t.fixedDeltaTime > 0 && fixedAccumulator_ + 1e-9 >= t.fixedDeltaTime && steps < 50) {
        // Components that joined since (in the last frame, a load or the last step's
        // callbacks) start before the step's FixedUpdate and its contacts reach them.
        drive.RunStart();
        fixedAccumulator_ -= t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        t.time = t.fixedTime;
        t.deltaTime = t.fixedDeltaTime;
        t.inFixedStep = true;
        drive.RunFixedUpdate();
        physics_->Step(t.fixedDeltaTime);
        t.inFixedStep = false;
        ++steps;
    }
    if (steps == 50) fixedAccumulator_ = 0; // a spiral of death is cut, not chased
    t.time = frameTime;
    t.deltaTime = frameDelta;
    drive.RunPointerEvents();
    drive.RunStartAndUpdate();
    drive.ResumeSteps();
    drive.RunGUI();
    drive.EndFrame();
    // Loads asked for by the new scene's own callbacks wait for the next frame, so a scene
    // that loads itself as it wakes cannot hold the frame forever.
    std::deque<std::string> loads;
    loads.swap(pendingLoads_);
    for (const std::string& name : loads)
        ReplaceScenes(name);
    if (!linkHandlers_.empty()) ReapLinkHandlers(0.0);
    w.input().NewFrame();
}

void Engine::CheckScene(const Game& game, const Registry& registry, std::string_view name,
                        Diagnostics& diag, Inspect inspect, const ContentNames* names) {
    const nlohmann::json* file = game.SceneFile(name);
    if (!file) return; // the parse problem is already reported
    World scratch;
    WorldDriver(scratch).SetAssets(const_cast<Assets*>(&game.assets()));
    SceneBuilder builder(scratch, registry, game.assets());
    builder.SetCheck(&game.sceneNames(), std::move(inspect), names);
    builder.Build((*file)["objects"], game.SceneFileName(name), "/objects", diag, nullptr, false);
}

void Engine::CheckTemplate(const Game& game, const Registry& registry, const Template& t,
                           Diagnostics& diag, Inspect inspect, const ContentNames* names) {
    World scratch;
    WorldDriver(scratch).SetAssets(const_cast<Assets*>(&game.assets()));
    SceneBuilder builder(scratch, registry, game.assets());
    builder.SetCheck(&game.sceneNames(), std::move(inspect), names);
    builder.Spawn(t, Vec3(0), Identity(), nullptr, diag, false);
}

void Engine::Quit() {
    quit_ = true;
    if (world_.trace().On()) world_.trace().Emit("quit", {});
    world_.prefs().Save();
}

bool Engine::LinkSchemeAllowed(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "mailto") return colon + 1 < url.size();
    return (scheme == "http" || scheme == "https") && url.substr(colon).starts_with("://") &&
           colon + 3 < url.size();
}

void Engine::OpenURL(std::string_view url) {
    if (world_.trace().On()) world_.trace().Emit("open_url", {{"url", url}});
    world_.stats().Add("links");
    if (!LinkSchemeAllowed(url)) {
        world_.log().Warning("The link '" + std::string(url) +
                             "' was not opened: only http, https and mailto links are (check the "
                             "openURL setting)");
        return;
    }
    if (urlHandler_.empty()) return;
    // The link is one argument of the handler program; no shell ever sees it, and the frame
    // does not wait for the program.
    std::string link(url);
    char* argv[] = {urlHandler_.data(), link.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, urlHandler_.c_str(), nullptr, nullptr, argv, environ) != 0) {
        world_.log().Warning("The link handler '" + urlHandler_ + "' couldn't be started");
        return;
    }
    linkHandlers_.push_back(pid);
}

void Engine::ReapLinkHandlers(double waitSeconds) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    for (;;) {
        std::erase_if(linkHandlers_, [](int pid) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            return r == pid || r < 0; // ended, or not ours to wait for any more
        });
        if (linkHandlers_.empty() || std::chrono::steady_clock::now() >= until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Engine::SetQualityLevel(int level, bool applyExpensiveChanges) {
    if (level < 0) level = 0;
    if (level >= static_cast<int>(qualityNames_.size()))
        level = static_cast<int>(qualityNames_.size()) - 1;
    quality_ = level;
    if (world_.trace().On())
        world_.trace().Emit("quality", {{"level", level},
                                        {"name", qualityNames_[level]},
                                        {"expensive", applyExpensiveChanges}});
}

void Engine::SetResolution(int width, int height, bool fullScreen, int refreshRate) {
    Screen& screen = world_.screen();
    screen.width = width;
    screen.height = height;
    screen.fullScreen = fullScreen;
    if (refreshRate > 0) screen.refreshRate = refreshRate;
    if (world_.trace().On())
        world_.trace().Emit("resolution", {{"width", width},
                                           {"height", height},
                                           {"fullScreen", fullScreen},
                                           {"refreshRate", screen.refreshRate}});
}

} // namespace gloam
