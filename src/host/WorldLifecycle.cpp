// Components joining the world: registration in the class and pass lists, Awake and
// OnEnable (held back while a scene loads), and activation carried down the hierarchy.
#include "host/World.h"

#include <typeinfo>

namespace gloam {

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

} // namespace gloam
