// The runtime behind the host: owns the world, the game folder, the preference store and
// the physics, loads scenes by name, and runs frames in the engine's order.
#pragma once

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "engine/SceneBuilder.h"
#include "host/Registry.h"
#include "host/World.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace gloam {

// The physics the engine steps; implemented on Bullet.
class EnginePhysics : public PhysicsService {
public:
    // One fixed step: colliders follow their objects, the world advances, dynamic bodies
    // write their poses back, then trigger and collision callbacks run.
    virtual void Step(double dt) = 0;
};

std::unique_ptr<EnginePhysics> MakeBulletPhysics(World& world);

class Engine : public SceneService, public AppService {
public:
    explicit Engine(const Registry& registry);
    ~Engine() override;

    // Reads the game folder; false (problems in `diag`) when it can't run.
    bool LoadGame(const std::filesystem::path& dir, Diagnostics& diag);
    // Uses this store (kept by the caller) instead of an in-memory one.
    void SetPrefs(Prefs* prefs);
    // Loads a scene at once (the start scene); false when it is unknown or has problems.
    bool StartScene(std::string_view name);

    // One frame of `realDeltaTime` seconds.
    void Frame(double realDeltaTime);

    World& world() { return world_; }
    Game& game() { return game_; }
    const Registry& registry() const { return registry_; }
    int64_t frame() const { return world_.time().frameCount; }
    // Loads a scene's objects into a scratch world without running them, reporting problems.
    // Scene-name settings are tested against the game's list and components run their
    // self-checks; `inspect` sees the built tree before it goes.
    using Inspect = std::function<void(const std::vector<GameObject*>&)>;
    static void CheckScene(const Game& game, const Registry& registry, std::string_view name,
                           Diagnostics& diag, Inspect inspect = {},
                           const ContentNames* names = nullptr);
    static void CheckTemplate(const Game& game, const Registry& registry, const Template& t,
                              Diagnostics& diag, Inspect inspect = {},
                              const ContentNames* names = nullptr);
    // "Scene 'X' couldn't be loaded because it is not in the game's scene list", with who
    // asked for it and the closest names of the list.
    std::string UnknownSceneText(std::string_view name, const Component* requester) const;

    // SceneService
    bool LoadSceneAsync(std::string_view name, const Component* requester = nullptr) override;
    bool IsLoading() const override { return !pendingLoads_.empty(); }
    std::string ActiveSceneName() const override { return activeScene_; }
    std::vector<std::string> SceneNames() const override { return game_.sceneNames(); }
    GameObject* Instantiate(const Template& t, const Vec3& position, const Quat& rotation,
                            Transform* parent) override;
    void DontDestroyOnLoad(GameObject& root) override;

    // AppService
    void Quit() override;
    bool QuitRequested() const override { return quit_; }
    void OpenURL(std::string_view url) override;
    int QualityLevel() const override { return quality_; }
    void SetQualityLevel(int level, bool applyExpensiveChanges) override;
    std::vector<std::string> QualityNames() const override { return qualityNames_; }
    void SetResolution(int width, int height, bool fullScreen, int refreshRate = 0) override;
    // A program that opens links (given the link as its one argument); none: trace only. It
    // runs beside the game: each frame reaps the handlers that have ended.
    void SetUrlHandler(std::string program) { urlHandler_ = std::move(program); }
    // The link schemes handed to the handler; any other link is refused with a warning, so a
    // link can never reach the handler as one of its options.
    static bool LinkSchemeAllowed(std::string_view url);

private:
    bool ReplaceScenes(const std::string& name);
    // Collects the link handlers that have ended, waiting up to `waitSeconds` for the rest.
    void ReapLinkHandlers(double waitSeconds);

    const Registry& registry_;
    Game game_;
    World world_;
    std::unique_ptr<EnginePhysics> physics_;
    SceneBuilder builder_;
    std::deque<std::string> pendingLoads_;
    std::string activeScene_;
    int sceneCounter_ = 0;
    double fixedAccumulator_ = 0;
    bool quit_ = false;
    int quality_ = 3;
    std::vector<std::string> qualityNames_{"Fastest", "Fast",      "Simple",
                                           "Good",    "Beautiful", "Fantastic"};
    std::string urlHandler_;
    std::vector<int> linkHandlers_; // process ids of handlers not yet reaped
};

} // namespace gloam
