// Creating objects and finding them again: the root and tag lists, paths, hierarchy order,
// and the lists of components by class that FindFirst and FindAll read.
#include "host/World.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

namespace gloam {

// New objects go into owning storage, the handle table and the tag list, and those without a
// parent into the root list too; they remember their slots, so leaving a list needs no search.
// Removing a root leaves a null gap, while removing a tagged object moves the last entry into its
// place, so tag lists lose their order and tag lookups sort by hierarchy before returning. Walks
// therefore skip null roots and objects already flagged as removed. Class queries keep a verdict
// per list of components and ask again only about lists not yet judged.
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
    // The outermost EndLoad awakens this batch in creation order.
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
    // The slot counts only while it still names this object, so a repeated call adds no second
    // hole.
    if (obj.rootSlot_ < roots_.size() && roots_[obj.rootSlot_] == &obj) {
        roots_[obj.rootSlot_] = nullptr;
        ++rootHoles_;
    }
}

// The span views roots_ itself, so adding a root or closing gaps later can invalidate it. Slots
// are renumbered because UnlistRoot finds entries by them: with [A, null, C], C moves from slot 2
// to 1.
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

// Looks under the current tag_, so it has to run before that tag changes. Taking A from [A, B, C]
// leaves [C, B], with C's slot set to 0.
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

GameObject* World::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    if (path.front() == '/') path.remove_prefix(1);
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    // Roots may share a name: when the rest of the path fails under one, the next is tried. For
    // "A/B/C", the root is "A" and "B/C" is searched below it. Inactive objects are found too.
    for (GameObject* r : roots_) {
        if (!r || r->removed_ || r->name() != rootName) continue;
        if (slash == std::string_view::npos) return r;
        if (Transform* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

// Visits parents before children, siblings in list order, hence the reversed pushes. Skipping an
// inactive object skips its whole subtree. Children are read after fn returns, so those fn adds to
// the object are visited; the stack holds raw pointers, so fn must not lead to FreeRemoved.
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
        // Filled once per parent, so objects sharing a parent cost one pass over its children.
        auto& siblings = places[t.parent_];
        if (siblings.empty())
            for (size_t i = 0; i < t.parent_->children_.size(); ++i)
                siblings.emplace(t.parent_->children_[i], i);
        return siblings.at(&t);
    };
    std::vector<std::pair<std::vector<size_t>, GameObject*>> keyed;
    keyed.reserve(objects.size());
    for (GameObject* o : objects) {
        // Collected from the object up, then reversed: child 3 of child 0 of root 2 gives {2, 0,
        // 3}. A parent's key is a prefix of its descendants' keys and so sorts first.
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

// The cache is keyed by the asked type alone, so isA must always test for that same type. The
// returned reference is to the cached list, which a later call may extend.
const std::vector<const World::KindList*>& World::KindsOf(std::type_index asked,
                                                          bool (*isA)(const Component*)) const {
    KindQuery& q = queries_[asked];
    // A newly registered class makes kinds_ longer and so reopens the query.
    if (q.settled == kinds_.size()) return q.matches;
    q.verdict.resize(kinds_.size(), -1);
    bool allKnown = true;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        if (q.verdict[i] >= 0) continue;
        // Every member of a list is of one class: any one tells for all.
        const auto& items = kinds_[i]->items;
        auto sample = std::find_if(items.begin(), items.end(), [](Component* c) { return c; });
        // With no live component to test, the verdict stays -1 and a later call tries again.
        if (sample == items.end()) {
            allKnown = false;
            continue;
        }
        q.verdict[i] = isA(*sample) ? 1 : 0;
        if (q.verdict[i]) q.matches.push_back(kinds_[i].get());
    }
    // Zero cannot match a non-empty kinds_, so one unjudged list keeps the query open.
    q.settled = allKnown ? kinds_.size() : 0;
    return q.matches;
}

// Register numbers components as they are appended, so a lower index means created earlier.
// Entries must not be null.
void World::SortByCreation(std::vector<Component*>& found) {
    std::sort(found.begin(), found.end(),
              [](const Component* a, const Component* b) { return a->index_ < b->index_; });
}

} // namespace gloam
