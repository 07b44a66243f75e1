// The world itself: made with stand-in services, torn down without callbacks into services
// that may be gone, and the scene index and moved-transform list it keeps for the engine.
#include "host/World.h"

#include "host/NullServices.h"

namespace gloam {

// Each service pointer starts at a default that the world owns, so the rest of the code calls
// services without testing for null.
World::World()
    : ownAssets_(std::make_unique<Assets>()), ownPrefs_(std::make_unique<MemoryPrefs>()),
      ownPhysics_(std::make_unique<NullPhysics>()), ownScenes_(std::make_unique<NullScenes>(*this)),
      ownApp_(std::make_unique<NullApp>()), assets_(ownAssets_.get()), prefs_(ownPrefs_.get()),
      physics_(ownPhysics_.get()), scenes_(ownScenes_.get()), app_(ownApp_.get()) {
    // The trace keeps a pointer to the clock, not a copy, so each line is stamped with the times
    // of the moment it is emitted.
    trace_.SetClock(&time_);
    gui_ = std::make_unique<Gui>(*this);
}

// Step frames go first, while the components they may refer to still exist. The slot numbers held
// by components are then cleared, as those slots are gone. No OnDisable or OnDestroy is called
// from here.
World::~World() {
    // Tear down without callbacks into services that may already be gone.
    for (auto& s : steps_)
        if (s.handle) s.handle.destroy();
    steps_.clear();
    for (auto& o : objects_) {
        if (!o) continue;
        for (auto& c : o->components_)
            c->steps_.clear();
    }
    objects_.clear();
    graveyard_.clear();
    removedComponents_.clear();
}

void World::SetPrefs(Prefs* p) {
    prefs_ = p ? p : ownPrefs_.get();
}

void World::SetPhysics(PhysicsService* p) {
    physics_ = p ? p : ownPhysics_.get();
}

void World::SetScenes(SceneService* s) {
    scenes_ = s ? s : ownScenes_.get();
}

void World::SetApp(AppService* a) {
    app_ = a ? a : ownApp_.get();
}

void World::SetAssets(Assets* a) {
    assets_ = a ? a : ownAssets_.get();
}

void World::WritePose(Transform& t, const Vec3& position, const Quat& rotation) {
    // The same arithmetic as SetRotation and then SetPosition, with one mark of the change.
    if (Transform* parent = t.parent_) {
        parent->UpdateWorld();
        t.localRot_ = glm::normalize(glm::inverse(parent->worldRot_) * rotation);
        const Vec3 d = glm::inverse(parent->worldRot_) * (position - parent->worldPos_);
        const Vec3& s = parent->worldScale_;
        auto div = [](float x, float y) { return y == 0 ? 0.0f : x / y; };
        t.localPos_ = {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
    } else {
        t.localRot_ = glm::normalize(rotation);
        t.localPos_ = position;
    }
    t.MarkDirty(false);
}

void World::MoveToScene(GameObject& root, int scene) {
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->scene_ = scene;
        for (Transform* c : o->transform_.children_)
            stack.push_back(&c->gameObject());
    }
}

// Hands the list over and lets the objects be queued again when they next move. Entries whose
// object has been removed stay in the result, so the caller has to check each reference.
std::vector<Ref<GameObject>> World::TakeMoved() {
    std::vector<Ref<GameObject>> out;
    out.swap(moved_);
    for (auto& r : out)
        if (GameObject* o = r.Get()) o->transform_.queued_ = false;
    return out;
}

} // namespace gloam
