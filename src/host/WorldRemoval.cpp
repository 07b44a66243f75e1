// Removing objects and components: OnDisable and OnDestroy in order, handles cleared at once,
// memory kept until no list of them is being walked (FreeRemoved).
#include "host/World.h"

#include <algorithm>

namespace gloam {

// An object stands once in its parent's child list or the root list: stop at the first.
template <class T> static void EraseFirst(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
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
        c.owner_->ComponentsChanged();
    }
}

} // namespace gloam
