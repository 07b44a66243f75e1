// The world: every loaded scene object, the lifecycle calls in frame order, resumable
// steps, named messages, time, and the services components reach through it.
#pragma once

#include "host/Assets.h"
#include "host/Environment.h"
#include "host/Gui.h"
#include "host/Input.h"
#include "host/Log.h"
#include "host/Object.h"
#include "host/Physics.h"
#include "host/Prefs.h"
#include "host/Random.h"
#include "host/Services.h"
#include "host/Time.h"
#include "host/Trace.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace gloam {

class World : public StepScheduler {
public:
    World();
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- objects
    // A new active root object (or child of `parent`) in the current scene. While the engine
    // loads a scene, Awake and OnEnable wait until the load ends.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Removal takes effect at the end of the frame.
    void Destroy(GameObject& obj);
    void Destroy(Component& c);

    std::span<GameObject* const> roots() const;
    GameObject* Find(std::string_view path) const; // "/Root/Child"
    // Active objects carrying the tag, in hierarchy order.
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    GameObject* FindWithTag(std::string_view tag) const;
    // The first component of a kind on an active object of the loaded scenes. Components are
    // listed by class, so this and FindAll cost the classes and the components found.
    template <class T> T* FindFirst() const;
    // Every component of a kind on active objects, in creation order.
    template <class T> std::vector<T*> FindAll() const;
    void ForEachObject(const std::function<void(GameObject&)>& fn,
                       bool includeInactive = true) const;

    // ---- messages and operations
    int Send(GameObject& target, std::string_view name, const Value& arg, bool requireReceiver);
    int SendUpwards(GameObject& target, std::string_view name, const Value& arg,
                    bool requireReceiver);
    int Broadcast(GameObject& target, std::string_view name, const Value& arg,
                  bool requireReceiver);
    // A scene binding: runs the named operation on every component of the object that has
    // it, starting returned steps; answers the number of components reached.
    int Call(GameObject& target, std::string_view op, const Value& arg = {});

    // ---- steps
    void StartStep(Component& owner, Step step);
    size_t waitingSteps() const { return liveSteps_; }

    // Runs `fn` once at the start of this frame's EndFrame, unless `owner` is gone by then
    // (state that must be read after everything moved: trace lines, trail points).
    void AtFrameEnd(Component& owner, std::function<void()> fn);
    // Runs a callback, logging what it throws; answers false when it threw.
    bool Guard(Component* c, const char* what, const std::function<void()>& fn);

    // ---- state and services
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Log& log() { return log_; }
    Trace& trace() { return trace_; }
    Stats& stats() { return stats_; }
    Random& random() { return random_; }
    Input& input() { return input_; }
    Screen& screen() { return screen_; }
    // The loaded scene's ambient light and fog, set as it loads.
    SceneEnvironment& environment() { return environment_; }
    Assets& assets() { return *assets_; }
    Prefs& prefs() { return *prefs_; }
    PhysicsService& physics() { return *physics_; }
    SceneService& scenes() { return *scenes_; }
    AppService& app() { return *app_; }
    HandleTable& handles() { return handles_; }
    // State a kit keeps for the whole run of this world (a current language, ...): made at
    // first use, kept across scene loads, gone with the world.
    template <class T> T& KitState();
    Gui& gui() { return *gui_; }

    int currentScene() const { return currentScene_; }

    // Engine-internal hooks for colliders and bodies created, enabled or moved.
    void Schedule(Step::Handle h) override;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    // The engine drives the world through it (host/driver/WorldDriver.h): frame phases, scene
    // loading and replacement, services.
    friend class WorldDriver;

    void BeginFrame(double realDeltaTime);
    void RunFixedUpdate();
    void RunStart();
    void RunStartAndUpdate();
    void ResumeSteps();
    void RunPointerEvents();
    void RunGUI();
    void EndFrame();
    void BeginLoad();
    void EndLoad();
    void DestroyImmediate(GameObject& obj);
    void SetCurrentScene(int index) { currentScene_ = index; }
    void MoveToScene(GameObject& root, int scene);
    void FreeRemoved();
    std::vector<Ref<GameObject>> TakeMoved();
    // Places a transform at a world pose its watcher computed (a body's pose after a physics
    // step), as SetPositionAndRotation does, without listing the transform itself as moved:
    // the watcher knows. Watched descendants are listed as usual.
    void WritePose(Transform& t, const Vec3& position, const Quat& rotation);
    void SetPrefs(Prefs* p);
    void SetPhysics(PhysicsService* p);
    void SetScenes(SceneService* s);
    void SetApp(AppService* a);
    void SetAssets(Assets* a);

    void Register(Component& c);
    void Awaken(GameObject& obj);
    void Awaken(Component& c);
    void RefreshActive(GameObject& obj, bool parentActive);
    void SetLive(Component& c, bool live);
    void DropSteps(Component& c);
    void RemoveNow(GameObject& obj);
    void RemoveComponentNow(Component& c);
    void Unlist(Component& c);
    void ListRoot(GameObject& obj);
    void UnlistRoot(GameObject& obj);
    void ListTag(GameObject& obj);
    void UnlistTag(GameObject& obj);
    void SortInHierarchyOrder(std::vector<GameObject*>& objects) const;

    // The components of one class, in creation order; nulls once removed.
    struct KindList {
        std::vector<Component*> items;
        size_t holes = 0;
    };
    // The lists whose class is or derives from the asked one, told by `isA` on one of each.
    const std::vector<const KindList*>& KindsOf(std::type_index asked,
                                                bool (*isA)(const Component*)) const;
    struct KindQuery {
        std::vector<signed char> verdict; // per list: -1 not known yet, 0 no, 1 yes
        std::vector<const KindList*> matches;
        size_t settled = 0; // lists with a verdict, when all have one
    };
    int Deliver(GameObject& obj, MessageId id, const Value& arg);
    void DeliverTo(Component& c, const Op& op, const Value& arg);
    MessageId MessageIdOf(std::string_view name);
    struct NameSlot {
        const char* data = nullptr;
        std::string text;
        MessageId id = 0;
    };
    NameSlot nameCache_[32];
    int DeliverEach(const std::vector<Ref<GameObject>>& objects, GameObject& origin,
                    std::string_view name, const Value& arg, bool requireReceiver, const char* how);
    void TraceMessage(std::string_view name, GameObject& obj, const Value& arg, int receivers);
    void RunStep(uint32_t slot);
    // Puts components found in several kind lists back in creation order.
    static void SortByCreation(std::vector<Component*>& found);

    struct StepSlot {
        Step::Handle handle;
        Component* owner = nullptr;
        uint32_t generation = 1;
    };
    struct Timer {
        double due;
        uint64_t seq;
        uint32_t slot, generation;
        int64_t frame;
        bool operator>(const Timer& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    void PushTimer(const Timer& t);
    Timer PopTimer();

    Time time_;
    Log log_;
    Trace trace_;
    Stats stats_;
    Random random_;
    Input input_;
    Screen screen_;
    SceneEnvironment environment_;
    HandleTable handles_;
    // Declared before the objects so that it outlives them: components may reach it as they go.
    std::unordered_map<std::type_index, std::shared_ptr<void>> kitState_;
    std::unique_ptr<Gui> gui_;
    std::vector<std::pair<Ref<Component>, std::function<void()>>> atFrameEnd_;
    Ref<GameObject> pointerTarget_; // what mouse button 0 or the first touch went down on
    int pointerFinger_ = -1;        // the touch that holds it; -1 the mouse

    mutable std::vector<GameObject*> roots_; // nulls once removed, until roots() is asked
    mutable size_t rootHoles_ = 0;
    std::map<std::string, std::vector<GameObject*>, std::less<>> tagged_; // in no order
    std::vector<std::unique_ptr<KindList>> kinds_;
    std::unordered_map<std::type_index, uint32_t> kindIndex_;
    mutable std::unordered_map<std::type_index, KindQuery> queries_;
    // Removed, not yet freed (see FreeRemoved).
    std::vector<std::unique_ptr<GameObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> removedComponents_;
    std::vector<std::unique_ptr<GameObject>> objects_; // owning, in creation order
    std::vector<Component*> components_;               // in creation order; nulls once removed
    // The components taking part in one frame pass, in creation order. One taken out of the
    // pass (SetPass) or removed leaves the list after a pass; one taken in waits in `joining`
    // until the next pass begins, so no pass sees its list change under it.
    struct PassList {
        FramePass pass;
        std::vector<Component*> items;
        std::vector<Component*> joining;
    };
    PassList& PassListOf(FramePass pass);
    void JoinPass(Component& c, FramePass pass);
    // Brings the joining components in at their places; answers the list's length.
    size_t OpenPass(PassList& list);
    void Prune(PassList& list);
    PassList updating_{FramePass::Update, {}, {}};
    PassList fixedUpdating_{FramePass::FixedUpdate, {}, {}};
    PassList drawing_{FramePass::OnGUI, {}, {}};
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> pendingRemoval_;
    std::vector<Component*> pendingComponentRemoval_;
    std::vector<GameObject*> loadBatch_;
    std::vector<Ref<GameObject>> moved_;
    int loadDepth_ = 0;
    int currentScene_ = 0;
    size_t removedCount_ = 0;   // nulls in components_
    size_t removedObjects_ = 0; // nulls in objects_

    std::vector<StepSlot> steps_;
    std::vector<uint32_t> freeSteps_;
    std::vector<Timer> timers_; // a heap, the soonest first (PushTimer, PopTimer)
    std::vector<std::pair<uint32_t, uint32_t>> nextFrame_;
    std::vector<int64_t> nextFrameStamp_;
    uint32_t runningSlot_ = UINT32_MAX;
    bool runningDropped_ = false;
    uint64_t timerSeq_ = 0;
    size_t liveSteps_ = 0;

    std::unique_ptr<Assets> ownAssets_;
    std::unique_ptr<Prefs> ownPrefs_;
    std::unique_ptr<PhysicsService> ownPhysics_;
    std::unique_ptr<SceneService> ownScenes_;
    std::unique_ptr<AppService> ownApp_;
    Assets* assets_;
    Prefs* prefs_;
    PhysicsService* physics_;
    SceneService* scenes_;
    AppService* app_;
};

template <class T> T& World::KitState() {
    std::shared_ptr<void>& slot = kitState_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
}

template <class T> T* World::FindFirst() const {
    Component* first = nullptr;
    for (const KindList* k : KindsOf(
             typeid(T), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }))
        for (Component* c : k->items)
            if (c && !c->removed_ && c->owner_->activeInHierarchy()) {
                if (!first || c->index_ < first->index_) first = c;
                break;
            }
    return first ? dynamic_cast<T*>(first) : nullptr;
}

template <class T> std::vector<T*> World::FindAll() const {
    std::vector<Component*> found;
    const auto& kinds =
        KindsOf(typeid(T), [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
    for (const KindList* k : kinds)
        for (Component* c : k->items)
            if (c && !c->removed_ && c->owner_->activeInHierarchy()) found.push_back(c);
    if (kinds.size() > 1) SortByCreation(found);
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found)
        out.push_back(dynamic_cast<T*>(c));
    return out;
}

} // namespace gloam
