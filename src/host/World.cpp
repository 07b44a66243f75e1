// The world's object bookkeeping, lifecycle dispatch, step scheduler and message delivery.
#include "host/World.h"

#include "host/Camera.h"
#include "host/GUITexture.h"
#include "host/NullServices.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace gloam {

// An object stands once in its parent's child list or the root list: stop at the first.
template <class T> static void EraseFirst(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

World::World()
    : ownAssets_(std::make_unique<Assets>()), ownPrefs_(std::make_unique<MemoryPrefs>()),
      ownPhysics_(std::make_unique<NullPhysics>()), ownScenes_(std::make_unique<NullScenes>(*this)),
      ownApp_(std::make_unique<NullApp>()), assets_(ownAssets_.get()), prefs_(ownPrefs_.get()),
      physics_(ownPhysics_.get()), scenes_(ownScenes_.get()), app_(ownApp_.get()) {
    trace_.SetClock(&time_);
    gui_ = std::make_unique<Gui>(*this);
}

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

// ---------------------------------------------------------------- objects

GameObject& World::CreateObject(std::string name, Transform* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject& obj = *owned;
    obj.id_ = handles_.Add(&obj);
    obj.scene_ = parent ? parent->gameObject().scene_ : currentScene_;
    obj.slot_ = objects_.size();
    objects_.push_back(std::move(owned));
    if (parent) {
        obj.transform_.parent_ = parent;
        parent->children_.push_back(&obj.transform_);
        obj.transform_.MarkDirty();
        obj.activeInHierarchy_ = parent->gameObject().activeInHierarchy_;
    } else {
        ListRoot(obj);
        obj.activeInHierarchy_ = true;
    }
    ListTag(obj);
    if (loadDepth_ > 0) loadBatch_.push_back(&obj);
    return obj;
}

void World::ListRoot(GameObject& obj) {
    obj.rootSlot_ = roots_.size();
    roots_.push_back(&obj);
}

// The slot goes empty; roots() closes the gaps when next asked, so removing many roots costs
// one pass.
void World::UnlistRoot(GameObject& obj) {
    if (obj.rootSlot_ < roots_.size() && roots_[obj.rootSlot_] == &obj) {
        roots_[obj.rootSlot_] = nullptr;
        ++rootHoles_;
    }
}

std::span<GameObject* const> World::roots() const {
    if (rootHoles_ > 0) {
        std::erase(roots_, nullptr);
        for (size_t i = 0; i < roots_.size(); ++i)
            roots_[i]->rootSlot_ = i;
        rootHoles_ = 0;
    }
    return roots_;
}

void World::ListTag(GameObject& obj) {
    auto it = tagged_.find(obj.tag_);
    if (it == tagged_.end()) it = tagged_.emplace(obj.tag_, std::vector<GameObject*>{}).first;
    obj.tagSlot_ = it->second.size();
    it->second.push_back(&obj);
}

void World::UnlistTag(GameObject& obj) {
    auto it = tagged_.find(obj.tag_);
    if (it == tagged_.end()) return;
    auto& list = it->second;
    if (obj.tagSlot_ >= list.size() || list[obj.tagSlot_] != &obj) return;
    list[obj.tagSlot_] = list.back();
    list[obj.tagSlot_]->tagSlot_ = obj.tagSlot_;
    list.pop_back();
    if (list.empty()) tagged_.erase(it);
}

void World::BeginLoad() {
    ++loadDepth_;
}

void World::EndLoad() {
    if (loadDepth_ == 0 || --loadDepth_ > 0) return;
    // Trees removed while loading (a check, a tree with problems) stay out of the batch.
    std::erase_if(loadBatch_, [](GameObject* o) { return o->removed_; });
    std::vector<GameObject*> batch;
    batch.swap(loadBatch_);
    for (GameObject* o : batch)
        if (!o->removed_) Awaken(*o);
}

void World::Register(Component& c) {
    c.index_ = components_.size();
    components_.push_back(&c);
    // The newest component comes last in creation order: it joins its lists at the end.
    c.passes_ = c.DeclaredPasses();
    c.listed_ = c.passes_;
    for (PassList* list : {&updating_, &fixedUpdating_, &drawing_})
        if (c.InPass(list->pass)) list->items.push_back(&c);
    const auto [kind, fresh] =
        kindIndex_.try_emplace(std::type_index(typeid(c)), static_cast<uint32_t>(kinds_.size()));
    if (fresh) kinds_.push_back(std::make_unique<KindList>());
    KindList& list = *kinds_[kind->second];
    c.kind_ = kind->second;
    c.kindSlot_ = list.items.size();
    list.items.push_back(&c);
    if (loadDepth_ > 0) return; // EndLoad awakens the whole batch
    Awaken(c);
}

void World::Awaken(GameObject& obj) {
    for (size_t i = 0; i < obj.components_.size(); ++i)
        Awaken(*obj.components_[i]);
}

void World::Awaken(Component& c) {
    if (c.removed_ || !c.owner_->activeInHierarchy_) return; // Awake waits for activation
    if (!c.awoken_) {
        c.awoken_ = true;
        Guard(&c, "Awake", [&] { c.Awake(); });
    }
    if (!c.removed_) SetLive(c, c.enabled_ && c.owner_->activeInHierarchy_);
}

void World::SetLive(Component& c, bool live) {
    if (c.live_ == live) return;
    c.live_ = live;
    if (live) {
        if (!c.started_) pendingStart_.push_back(&c);
        Guard(&c, "OnEnable", [&] { c.OnEnable(); });
    } else {
        Guard(&c, "OnDisable", [&] { c.OnDisable(); });
    }
}

void World::RefreshActive(GameObject& obj, bool parentActive) {
    const bool now = parentActive && obj.activeSelf_;
    if (now == obj.activeInHierarchy_) return;
    obj.activeInHierarchy_ = now;
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        // A callback that switched the object back has already carried the new state down.
        if (obj.activeInHierarchy_ != now) return;
        Component& c = *obj.components_[i];
        if (c.removed_) continue;
        if (now) {
            if (loadDepth_ == 0 || c.awoken_) Awaken(c);
        } else {
            if (c.awoken_) SetLive(c, false);
            DropSteps(c);
        }
    }
    for (size_t i = 0; i < obj.transform_.children_.size(); ++i) {
        if (obj.activeInHierarchy_ != now) return;
        RefreshActive(obj.transform_.children_[i]->gameObject(), now);
    }
}

void World::Destroy(GameObject& obj) {
    if (obj.removed_ || obj.queued_) return;
    obj.queued_ = true;
    pendingRemoval_.push_back(&obj);
}

void World::Destroy(Component& c) {
    if (c.removed_ || c.queued_) return;
    c.queued_ = true;
    pendingComponentRemoval_.push_back(&c);
}

void World::DestroyImmediate(GameObject& obj) {
    RemoveNow(obj);
}

void World::RemoveNow(GameObject& obj) {
    if (obj.removed_) return;
    if (trace_.On()) trace_.Emit("destroy", {{"obj", obj.Path()}});
    // Disable the whole subtree first (OnDisable), then OnDestroy, children after parents.
    std::vector<GameObject*> subtree;
    std::vector<GameObject*> stack{&obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        subtree.push_back(o);
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
    // Queued removals of the subtree and of its components are done by this one: the lists
    // keep them (still allocated) until FreeRemoved, and their flags tell them done.
    for (GameObject* o : subtree)
        o->removed_ = true;
    for (GameObject* o : subtree)
        for (auto& c : o->components_) {
            if (c->live_) SetLive(*c, false);
            DropSteps(*c);
        }
    for (GameObject* o : subtree)
        for (auto& c : o->components_) {
            if (c->awoken_) Guard(c.get(), "OnDestroy", [&] { c->OnDestroy(); });
            DropSteps(*c); // OnDestroy may not start steps that outlive the object
            c->removed_ = true;
            c->queued_ = false;
            handles_.Remove(c->id_);
            Unlist(*c);
        }
    // Objects created under the tree by its own callbacks go with it.
    for (GameObject* o : subtree) {
        std::vector<Ref<GameObject>> late;
        for (Transform* t : o->transform_.children_)
            if (!t->gameObject().removed_) late.emplace_back(&t->gameObject());
        for (auto& r : late)
            if (GameObject* l = r.Get()) RemoveNow(*l);
    }
    // Detach from the parent or the root list.
    if (Transform* p = obj.transform_.parent_) {
        EraseFirst(p->children_, &obj.transform_);
    } else {
        UnlistRoot(obj);
    }
    for (GameObject* o : subtree) {
        o->queued_ = false;
        UnlistTag(*o);
        handles_.Remove(o->id_);
        if (o->slot_ < objects_.size() && objects_[o->slot_].get() == o) {
            graveyard_.push_back(std::move(objects_[o->slot_]));
            ++removedObjects_;
        }
    }
}

void World::FreeRemoved() {
    if (graveyard_.empty() && removedComponents_.empty()) return;
    std::erase_if(pendingStart_, [](Component* c) { return c->removed_; });
    std::erase_if(pendingRemoval_, [](GameObject* o) { return o->removed_; });
    std::erase_if(pendingComponentRemoval_, [](Component* c) { return c->removed_; });
    std::erase_if(loadBatch_, [](GameObject* o) { return o->removed_; });
    for (PassList* list : {&updating_, &fixedUpdating_, &drawing_}) {
        std::erase_if(list->items, [](Component* c) { return c->removed_; });
        std::erase_if(list->joining, [](Component* c) { return c->removed_; });
    }
    graveyard_.clear();
    removedComponents_.clear();
}

// Takes a removed component out of the update lists; the lists are compacted at the end of
// the frame.
void World::Unlist(Component& c) {
    if (c.index_ < components_.size() && components_[c.index_] == &c) {
        components_[c.index_] = nullptr;
        ++removedCount_;
    }
    KindList& kind = *kinds_[c.kind_];
    if (c.kindSlot_ < kind.items.size() && kind.items[c.kindSlot_] == &c) {
        kind.items[c.kindSlot_] = nullptr;
        // Closed up once half the list is gaps: each removal costs O(1) on average.
        if (++kind.holes * 2 > kind.items.size()) {
            std::erase(kind.items, nullptr);
            for (size_t i = 0; i < kind.items.size(); ++i)
                kind.items[i]->kindSlot_ = i;
            kind.holes = 0;
        }
    }
}

const std::vector<const World::KindList*>& World::KindsOf(std::type_index asked,
                                                          bool (*isA)(const Component*)) const {
    KindQuery& q = queries_[asked];
    if (q.settled == kinds_.size()) return q.matches;
    q.verdict.resize(kinds_.size(), -1);
    bool allKnown = true;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        if (q.verdict[i] >= 0) continue;
        // Every member of a list is of one class: any one tells for all.
        const auto& items = kinds_[i]->items;
        auto sample = std::find_if(items.begin(), items.end(), [](Component* c) { return c; });
        if (sample == items.end()) {
            allKnown = false;
            continue;
        }
        q.verdict[i] = isA(*sample) ? 1 : 0;
        if (q.verdict[i]) q.matches.push_back(kinds_[i].get());
    }
    q.settled = allKnown ? kinds_.size() : 0;
    return q.matches;
}

void World::RemoveComponentNow(Component& c) {
    if (c.removed_) return;
    if (c.live_) SetLive(c, false);
    DropSteps(c);
    if (c.awoken_) Guard(&c, "OnDestroy", [&] { c.OnDestroy(); });
    DropSteps(c);
    c.removed_ = true;
    c.queued_ = false;
    handles_.Remove(c.id_);
    Unlist(c);
    // Kept allocated until FreeRemoved: lists being walked may still name it.
    auto& list = c.owner_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&c](auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        removedComponents_.push_back(std::move(*it));
        list.erase(it);
    }
}

GameObject* World::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    if (path.front() == '/') path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (!r || r->removed_ || r->name() != rootName) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

void World::ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o || o->removed_ || (!includeInactive && !o->activeInHierarchy_)) continue;
        fn(*o);
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = tagged_.find(tag);
    if (it == tagged_.end()) return out;
    for (GameObject* o : it->second)
        if (!o->removed_ && o->activeInHierarchy_) out.push_back(o);
    SortInHierarchyOrder(out);
    return out;
}

// Orders objects as a walk of the hierarchy meets them: by root, then by each ancestor's place
// among its siblings. Only the sibling lists of the objects' own ancestors are read.
void World::SortInHierarchyOrder(std::vector<GameObject*>& objects) const {
    if (objects.size() < 2) return;
    roots(); // closes the gaps, so root slots are places
    std::unordered_map<const Transform*, std::unordered_map<const Transform*, size_t>> places;
    auto placeOf = [&](const Transform& t) -> size_t {
        if (!t.parent_) return t.owner_->rootSlot_;
        auto& siblings = places[t.parent_];
        if (siblings.empty())
            for (size_t i = 0; i < t.parent_->children_.size(); ++i)
                siblings.emplace(t.parent_->children_[i], i);
        return siblings.at(&t);
    };
    std::vector<std::pair<std::vector<size_t>, GameObject*>> keyed;
    keyed.reserve(objects.size());
    for (GameObject* o : objects) {
        std::vector<size_t> key;
        for (const Transform* t = &o->transform_; t; t = t->parent_)
            key.push_back(placeOf(*t));
        std::reverse(key.begin(), key.end());
        keyed.emplace_back(std::move(key), o);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i] = keyed[i].second;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<Ref<GameObject>> World::TakeMoved() {
    std::vector<Ref<GameObject>> out;
    out.swap(moved_);
    for (auto& r : out)
        if (GameObject* o = r.Get()) o->transform_.queued_ = false;
    return out;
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

// ---------------------------------------------------------------- guarded calls

// The engine's text for a removed reference, and where it was used: "... on /Door
// (AnimationDoorScript), in Update."
static std::string MissingText(const MissingReference& e, Component* c, const char* what) {
    std::string text = e.what();
    if (c) text += " It was used on " + c->gameObject().Path() + " (" + c->TypeName() + ")";
    if (what) text += std::string(c ? ", in " : " It was used in ") + what;
    if (c || what) text += '.';
    return text;
}

bool World::Guard(Component* c, const char* what, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const MissingReference& e) {
        log_.Error(MissingText(e, c, what));
    } catch (const std::exception& e) {
        log_.Error(std::string(e.what()) + " (in " + what + " of " + (c ? c->TypeName() : "?") +
                   " on " + (c ? c->owner_->Path() : "?") + ")");
    } catch (...) {
        log_.Error(std::string("unknown error in ") + what);
    }
    return false;
}

// ---------------------------------------------------------------- frame phases

void World::BeginFrame(double realDeltaTime) {
    // Time that cannot be represented never enters the clocks: a frame length that is not a
    // finite, non-negative number counts as none, and a time scale outside 0..100 (set from
    // code) is brought back into it.
    if (!(realDeltaTime >= 0) || !std::isfinite(realDeltaTime)) {
        log_.Error("A frame length of " + std::to_string(realDeltaTime) +
                   " s is not a finite, non-negative number; the frame counts as 0 s");
        realDeltaTime = 0;
    }
    if (!(time_.timeScale >= 0 && time_.timeScale <= Time::kMaxTimeScale)) {
        const double was = time_.timeScale;
        time_.timeScale = std::isnan(was) ? 1 : std::clamp(was, 0.0, Time::kMaxTimeScale);
        log_.Error("The time scale " + std::to_string(was) +
                   " is not a number from 0 to 100; it is now " + std::to_string(time_.timeScale));
    }
    time_.frameCount += 1;
    time_.unscaledDeltaTime = realDeltaTime;
    time_.unscaledTime += realDeltaTime;
    time_.deltaTime = realDeltaTime * time_.timeScale;
    time_.time += time_.deltaTime;
}

#define GLOAM_GUARDED(comp, label, call)                                                           \
    try {                                                                                          \
        call;                                                                                      \
    } catch (const MissingReference& missing) {                                                    \
        log_.Error(MissingText(missing, comp, label));                                             \
    } catch (...) {                                                                                \
        Guard(comp, label, [] { throw; });                                                         \
    }

World::PassList& World::PassListOf(FramePass pass) {
    return pass == FramePass::Update        ? updating_
           : pass == FramePass::FixedUpdate ? fixedUpdating_
                                            : drawing_;
}

void World::JoinPass(Component& c, FramePass pass) {
    if (c.removed_ || HasPass(c.listed_, pass)) return;
    c.listed_ = c.listed_ | pass;
    PassListOf(pass).joining.push_back(&c);
}

size_t World::OpenPass(PassList& list) {
    if (!list.joining.empty()) {
        std::erase_if(list.joining, [](Component* c) { return c->removed_; });
        std::sort(list.joining.begin(), list.joining.end(),
                  [](const Component* a, const Component* b) { return a->index_ < b->index_; });
        const size_t mid = list.items.size();
        list.items.insert(list.items.end(), list.joining.begin(), list.joining.end());
        list.joining.clear();
        std::inplace_merge(
            list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(mid),
            list.items.end(),
            [](const Component* a, const Component* b) { return a->index_ < b->index_; });
    }
    return list.items.size();
}

// Drops the components out of the pass (removed ones among them: they stay allocated until
// FreeRemoved, so their flags can be read here).
void World::Prune(PassList& list) {
    std::erase_if(list.items, [&list](Component* c) {
        if (!c->removed_ && c->InPass(list.pass)) return false;
        c->listed_ = static_cast<FramePass>(static_cast<uint8_t>(c->listed_) &
                                            ~static_cast<uint8_t>(list.pass));
        return true;
    });
}

void World::RunFixedUpdate() {
    const size_t n = OpenPass(fixedUpdating_);
    bool prune = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = fixedUpdating_.items[i];
        if (c->removed_ || !c->InPass(FramePass::FixedUpdate)) {
            prune = true;
            continue;
        }
        if (!c->live_ || !c->started_) continue;
        GLOAM_GUARDED(c, "FixedUpdate", c->FixedUpdate());
    }
    if (prune) Prune(fixedUpdating_);
}

void World::RunStart() {
    FreeRemoved();
    // Starts may enable further components; those start in this pass too.
    while (!pendingStart_.empty()) {
        std::vector<Component*> starting;
        starting.swap(pendingStart_);
        for (Component* c : starting) {
            if (c->removed_ || !c->live_ || c->started_) continue;
            c->started_ = true;
            GLOAM_GUARDED(c, "Start", c->Start());
        }
    }
}

void World::RunStartAndUpdate() {
    RunStart();
    const size_t n = OpenPass(updating_);
    bool prune = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = updating_.items[i];
        if (c->removed_ || !c->InPass(FramePass::Update)) {
            prune = true;
            continue;
        }
        if (!c->live_ || !c->started_) continue;
        GLOAM_GUARDED(c, "Update", c->Update());
    }
    if (prune) Prune(updating_);
}

void World::RunPointerEvents() {
    const bool down = input_.GetMouseButtonDown(0);
    if (down) {
        pointerTarget_ = nullptr;
        if (Camera* cam = Camera::main(*this)) {
            const Ray ray = cam->ScreenPointToRay(input_.mousePosition());
            if (auto hit = physics_->Raycast(ray.origin, ray.direction, cam->farClipPlane,
                                             LayerMask::Everything()))
                if (hit->collider) pointerTarget_ = &hit->collider->gameObject();
        }
    } else if (!input_.GetMouseButton(0)) {
        pointerTarget_ = nullptr;
    }
    GameObject* target = pointerTarget_.Get();
    if (!target || !target->activeInHierarchy()) return;
    std::vector<Ref<Component>> receivers;
    for (auto& c : target->components_)
        if (c->live_ && !c->removed_) receivers.emplace_back(c.get());
    for (auto& r : receivers) {
        Component* c = r.Get();
        if (!c || !c->live_) continue;
        if (down) {
            GLOAM_GUARDED(c, "OnMouseDown", c->OnMouseDown());
        } else {
            GLOAM_GUARDED(c, "OnMouseDrag", c->OnMouseDrag());
        }
    }
}

void World::RunGUI() {
    std::vector<Ref<Component>> owners;
    OpenPass(drawing_);
    bool prune = false;
    for (Component* c : drawing_.items) {
        if (c->removed_ || !c->InPass(FramePass::OnGUI))
            prune = true;
        else if (c->live_ && c->started_)
            owners.emplace_back(c);
    }
    if (prune) Prune(drawing_);
    const bool pictures = !FindAll<GUITexture>().empty();
    if (owners.empty() && !pictures && gui_->drawList().commands.empty()) return;
    auto pass = [&](const GuiEvent& e) {
        gui_->BeginPass(e);
        for (auto& r : owners) {
            Component* c = r.Get();
            if (!c || !c->live_ || !c->InPass(FramePass::OnGUI)) continue;
            gui_->BeginOwner(*c);
            GLOAM_GUARDED(c, "OnGUI", c->OnGUI());
            gui_->EndOwner();
        }
        gui_->EndPass();
    };
    for (const GuiEvent& e : gui_->FrameEvents()) {
        pass(GuiEvent{GuiEventType::Layout});
        pass(e);
    }
    pass(GuiEvent{GuiEventType::Layout});
    pass(GuiEvent{GuiEventType::Repaint});
}

void World::AtFrameEnd(Component& owner, std::function<void()> fn) {
    atFrameEnd_.emplace_back(&owner, std::move(fn));
}

void World::EndFrame() {
    // Callbacks may queue more for this frame; those run too.
    for (size_t i = 0; i < atFrameEnd_.size(); ++i) {
        Component* c = atFrameEnd_[i].first.Get();
        if (!c) continue;
        auto fn = std::move(atFrameEnd_[i].second);
        GLOAM_GUARDED(c, "frame end", fn());
    }
    atFrameEnd_.clear();
    // Removals may queue further removals (OnDestroy destroying others): drain them all.
    for (int guard = 0;
         guard < 64 && (!pendingRemoval_.empty() || !pendingComponentRemoval_.empty()); ++guard) {
        std::vector<Component*> comps;
        comps.swap(pendingComponentRemoval_);
        for (Component* c : comps)
            RemoveComponentNow(*c);
        // Removed objects stay allocated until FreeRemoved, so the list's pointers hold.
        std::vector<GameObject*> objs;
        objs.swap(pendingRemoval_);
        for (GameObject* o : objs)
            if (!o->removed_) {
                o->queued_ = false;
                RemoveNow(*o);
            }
    }
    FreeRemoved();
    if (removedCount_ > 64 && removedCount_ * 2 > components_.size()) {
        std::erase(components_, nullptr);
        for (size_t i = 0; i < components_.size(); ++i)
            components_[i]->index_ = i;
        removedCount_ = 0;
    }
    if (removedObjects_ > 64 && removedObjects_ * 2 > objects_.size()) {
        std::erase_if(objects_, [](auto& p) { return !p; });
        for (size_t i = 0; i < objects_.size(); ++i)
            objects_[i]->slot_ = i;
        removedObjects_ = 0;
    }
}

// ---------------------------------------------------------------- steps

void World::StartStep(Component& owner, Step step) {
    Step::Handle h = step.Release();
    if (!h) return;
    if (h.done()) {
        std::exception_ptr err = h.promise().error;
        h.destroy();
        if (err) std::rethrow_exception(err);
        return;
    }
    if (owner.removed_ || !owner.owner_->activeInHierarchy_) {
        h.destroy();
        log_.Error(std::string("A step of ") + owner.TypeName() + " on " + owner.owner_->Path() +
                   " was not started: its object is inactive");
        return;
    }
    uint32_t slot;
    if (!freeSteps_.empty()) {
        slot = freeSteps_.back();
        freeSteps_.pop_back();
    } else {
        slot = static_cast<uint32_t>(steps_.size());
        steps_.push_back({});
    }
    steps_[slot].handle = h;
    steps_[slot].owner = &owner;
    owner.steps_.push_back(slot);
    ++liveSteps_;
    h.promise().scheduler = this;
    h.promise().slot = slot;
    Schedule(h);
}

// The timers are a binary heap kept as std::priority_queue keeps one, the soonest (then the
// first scheduled) on top.
void World::PushTimer(const Timer& t) {
    timers_.push_back(t);
    std::push_heap(timers_.begin(), timers_.end(), std::greater<>{});
}

World::Timer World::PopTimer() {
    std::pop_heap(timers_.begin(), timers_.end(), std::greater<>{});
    const Timer t = timers_.back();
    timers_.pop_back();
    return t;
}

void World::SortByCreation(std::vector<Component*>& found) {
    std::sort(found.begin(), found.end(),
              [](const Component* a, const Component* b) { return a->index_ < b->index_; });
}

void World::Schedule(Step::Handle h) {
    auto& p = h.promise();
    const uint32_t gen = steps_[p.slot].generation;
    if (p.wait == Step::promise_type::Wait::Seconds) {
        PushTimer({time_.time + p.seconds, timerSeq_++, p.slot, gen, time_.frameCount});
    } else {
        nextFrame_.push_back({p.slot, gen});
        nextFrameStamp_.push_back(time_.frameCount);
    }
}

void World::DropSteps(Component& c) {
    for (uint32_t slot : c.steps_) {
        StepSlot& s = steps_[slot];
        if (++s.generation == 0) s.generation = 1;
        --liveSteps_;
        if (slot == runningSlot_) {
            runningDropped_ = true; // destroyed once it returns control
        } else {
            s.handle.destroy();
            s.handle = {};
            s.owner = nullptr;
            freeSteps_.push_back(slot);
        }
    }
    c.steps_.clear();
}

void World::RunStep(uint32_t slot) {
    StepSlot& s = steps_[slot];
    Step::Handle h = s.handle;
    Component* owner = s.owner;
    const uint32_t prevRunning = runningSlot_;
    const bool prevDropped = runningDropped_;
    runningSlot_ = slot;
    runningDropped_ = false;
    h.resume();
    const bool dropped = runningDropped_;
    runningSlot_ = prevRunning;
    runningDropped_ = prevDropped;
    if (dropped) {
        h.destroy();
        StepSlot& gone = steps_[slot];
        gone.handle = {};
        gone.owner = nullptr;
        // A wait it reached after being dropped must not resume the slot's next step.
        if (++gone.generation == 0) gone.generation = 1;
        freeSteps_.push_back(slot);
        return;
    }
    if (!h.done()) return;
    std::exception_ptr err = h.promise().error;
    h.destroy();
    StepSlot& done = steps_[slot];
    done.handle = {};
    done.owner = nullptr;
    if (++done.generation == 0) done.generation = 1;
    freeSteps_.push_back(slot);
    --liveSteps_;
    std::erase(owner->steps_, slot);
    if (err) Guard(owner, "a step", [&] { std::rethrow_exception(err); });
}

void World::ResumeSteps() {
    // Steps that waited for a frame before this one, then timers that are due; waits that
    // began during this frame resume in a later one.
    std::vector<std::pair<uint32_t, uint32_t>> batch;
    std::vector<std::pair<uint32_t, uint32_t>> keep;
    std::vector<int64_t> keepStamps;
    for (size_t i = 0; i < nextFrame_.size(); ++i) {
        if (nextFrameStamp_[i] < time_.frameCount) {
            batch.push_back(nextFrame_[i]);
        } else {
            keep.push_back(nextFrame_[i]);
            keepStamps.push_back(nextFrameStamp_[i]);
        }
    }
    nextFrame_.swap(keep);
    nextFrameStamp_.swap(keepStamps);
    std::vector<Timer> deferred;
    // Frame lengths add up in floating point (60 frames of 1/60 s fall a hair short of one
    // second), so a wait is due within a tolerance far below any frame length.
    constexpr double kDueTolerance = 1e-7;
    while (!timers_.empty() && timers_.front().due <= time_.time + kDueTolerance) {
        Timer t = PopTimer();
        if (steps_[t.slot].generation != t.generation) continue; // dropped
        if (t.frame == time_.frameCount) {
            deferred.push_back(t);
            continue;
        }
        batch.push_back({t.slot, t.generation});
    }
    for (auto& t : deferred)
        PushTimer(t);
    for (auto [slot, gen] : batch) {
        if (steps_[slot].generation != gen || !steps_[slot].handle) continue;
        RunStep(slot);
    }
}

// ---------------------------------------------------------------- messages

static const char* TypeNameOf(const Value& v) {
    return ArgTypeName(v.Type());
}

int World::Deliver(GameObject& obj, MessageId id, const Value& arg) {
    if (obj.removed_ || !obj.activeInHierarchy_) return 0;
    int receivers = 0;
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        if (c->removed_) continue;
        const Op* op = c->Ops().Find(id);
        if (!op) continue;
        ++receivers;
        if (!arg.Fits(op->arg)) {
            log_.Error(std::string("Operation '") + op->name + "' of " + c->TypeName() + " on " +
                       obj.Path() + " takes " + ArgTypeName(op->arg) + ", not " + TypeNameOf(arg));
            continue;
        }
        try {
            // A step that already ended may carry what it threw; StartStep raises it.
            StartStep(*c, op->call(*c, arg));
        } catch (...) {
            Guard(c, op->name.c_str(), [] { throw; });
        }
    }
    return receivers;
}

void World::TraceMessage(std::string_view name, GameObject& obj, const Value& arg, int receivers) {
    trace_.Emit("message", {{"name", name},
                            {"obj", obj.Path()},
                            {"arg", ValueToTrace(arg)},
                            {"receivers", receivers}});
}

int World::Send(GameObject& target, std::string_view name, const Value& arg, bool requireReceiver) {
    const MessageId id = InternMessage(name);
    Ref<GameObject> ref(&target); // a receiver may remove the target
    const int n = Deliver(target, id, arg);
    GameObject* still = ref.Get();
    if (trace_.On() && still) TraceMessage(name, *still, arg, n);
    if (n == 0 && requireReceiver)
        log_.Error(std::string("Message '") + std::string(name) + "' sent to " +
                   (still ? still->Path() : std::string("a removed object")) + " has no receiver");
    return n;
}

// Delivers to each object in turn; the list is taken first, since a receiver may reparent
// or remove objects.
int World::DeliverEach(const std::vector<Ref<GameObject>>& objects, GameObject& origin,
                       std::string_view name, const Value& arg, bool requireReceiver,
                       const char* how) {
    const MessageId id = InternMessage(name);
    const std::string path = origin.Path();
    int total = 0;
    for (auto& r : objects) {
        GameObject* o = r.Get();
        if (!o) continue;
        const int n = Deliver(*o, id, arg);
        if (trace_.On() && (n > 0 || r == objects.front())) TraceMessage(name, *o, arg, n);
        total += n;
    }
    if (total == 0 && requireReceiver)
        log_.Error(std::string("Message '") + std::string(name) + "' " + how + " " + path +
                   " has no receiver");
    return total;
}

int World::SendUpwards(GameObject& target, std::string_view name, const Value& arg,
                       bool requireReceiver) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = &target.transform(); t; t = t->parent())
        chain.emplace_back(&t->gameObject());
    return DeliverEach(chain, target, name, arg, requireReceiver, "sent upwards from");
}

int World::Broadcast(GameObject& target, std::string_view name, const Value& arg,
                     bool requireReceiver) {
    std::vector<Ref<GameObject>> all;
    std::vector<GameObject*> stack{&target};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        all.emplace_back(o);
        for (auto it = o->transform_.children_.rbegin(); it != o->transform_.children_.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
    return DeliverEach(all, target, name, arg, requireReceiver, "broadcast from");
}

int World::Call(GameObject& target, std::string_view op, const Value& arg) {
    return Send(target, op, arg, true);
}

} // namespace gloam
