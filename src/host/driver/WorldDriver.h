// The engine's side of a World: the frame phases in frame order, scene loading and
// replacement, and the services it plugs in. Components reach the world through World alone
// and never drive it; the engine, the renderer's tools and tests that step a bare world do,
// through this. Nothing here is in the include root components see.
#pragma once

#include "host/World.h"

namespace gloam {

class WorldDriver {
public:
    explicit WorldDriver(World& world) : world_(world) {}

    // ---- frame phases, in frame order
    void BeginFrame(double realDeltaTime) { world_.BeginFrame(realDeltaTime); }
    void RunFixedUpdate() { world_.RunFixedUpdate(); }
    // Start for the components that joined since the last pass (the engine runs it before
    // each fixed step too, so physics never reaches a component before its Start).
    void RunStart() { world_.RunStart(); }
    void RunStartAndUpdate() { world_.RunStartAndUpdate(); }
    void ResumeSteps() { world_.ResumeSteps(); }
    // OnMouseDown and OnMouseDrag: mouse button 0 pressed this frame picks the collider under
    // the pointer with a ray from the main camera; that object's components get OnMouseDown,
    // then OnMouseDrag in each later frame while the button stays down.
    void RunPointerEvents() { world_.RunPointerEvents(); }
    // The immediate-mode GUI passes of the frame (see Gui.h): for each input event a Layout
    // pass and the event's pass, then a Layout and a Repaint pass.
    void RunGUI() { world_.RunGUI(); }
    void EndFrame() { world_.EndFrame(); }

    // ---- loading and replacing scenes
    // Inside a BeginLoad/EndLoad pair, Awake and OnEnable of new objects wait until EndLoad.
    void BeginLoad() { world_.BeginLoad(); }
    void EndLoad() { world_.EndLoad(); }
    // Removes at once (scene replacement, shutdown), where World::Destroy waits for the end of
    // the frame.
    void DestroyImmediate(GameObject& obj) { world_.DestroyImmediate(obj); }
    // The scene index given to objects created from now on.
    void SetCurrentScene(int index) { world_.SetCurrentScene(index); }
    void MoveToScene(GameObject& root, int scene) { world_.MoveToScene(root, scene); }
    // Frees the objects and components removed so far (they are kept until a point where no
    // list of them is being walked); the engine calls it between scenes.
    void FreeRemoved() { world_.FreeRemoved(); }
    // The watched transforms (Transform::Watch) that moved since the last call, each once.
    std::vector<Ref<GameObject>> TakeMoved() { return world_.TakeMoved(); }
    // A watcher's own write of a transform's world pose, not listed as a move (see World.h).
    void WritePose(Transform& t, const Vec3& position, const Quat& rotation) {
        world_.WritePose(t, position, rotation);
    }

    // ---- services (a world starts with stand-ins that do nothing)
    void SetPrefs(Prefs* p) { world_.SetPrefs(p); }
    void SetPhysics(PhysicsService* p) { world_.SetPhysics(p); }
    void SetScenes(SceneService* s) { world_.SetScenes(s); }
    void SetApp(AppService* a) { world_.SetApp(a); }
    void SetAssets(Assets* a) { world_.SetAssets(a); }

private:
    World& world_;
};

} // namespace gloam
