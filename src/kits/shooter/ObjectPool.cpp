// Taking copies out of the pool and giving them back.
#include "kits/shooter/ObjectPool.h"

#include "kits/shooter/ShooterKitObject.h"

namespace gloam {

// Reuses spawned objects instead of destroying them and building new ones. Spawn takes an idle
// copy of the template or creates one marked with a PoolMember, and Remove follows that mark back
// to the pool. The idle flag and the lists in idle_ must agree: Keep sets the flag and stores the
// copy, Take clears it and removes the entry. Callers should end objects through Remove, which
// destroys those that no pool accepts.
void ObjectPool::Visit(SettingsVisitor& v) {
    v("maxIdlePerTemplate", maxIdlePerTemplate, {"idle objects kept per template for reuse"});
}

ObjectPool& ObjectPool::Of(World& world) {
    if (ObjectPool* p = world.FindFirst<ObjectPool>()) return *p;
    return ShooterKitObject(world).AddComponent<ObjectPool>();
}

ObjectPool* ObjectPool::PoolOf(const GameObject& obj) {
    PoolMember* m = obj.GetComponent<PoolMember>();
    return m ? m->pool.Get() : nullptr;
}

GameObject* ObjectPool::Spawn(World& world, const Template& t, const Vec3& position,
                              const Quat& rotation, ObjectPool* pool) {
    // With no pool, or a disabled one, the copy gets no PoolMember from here, so Remove will later
    // destroy it.
    if (pool && pool->isActiveAndEnabled()) return pool->Take(t, position, rotation);
    return world.scenes().Instantiate(t, position, rotation, nullptr);
}

void ObjectPool::Remove(GameObject& obj) {
    if (ObjectPool* p = PoolOf(obj); p && p->Give(obj)) return;
    obj.world().Destroy(obj);
}

GameObject* ObjectPool::Take(const Template& t, const Vec3& position, const Quat& rotation) {
    auto& idle = idle_[&t];
    while (!idle.empty()) {
        Ref<GameObject> ref = idle.back();
        idle.pop_back();
        GameObject* obj = ref.Get();
        // An idle copy can be destroyed while it waits; such entries are dropped and the next one
        // is tried.
        if (!obj || obj->removed()) continue;
        PoolMember* member = obj->GetComponent<PoolMember>();
        if (!member || !member->idle) continue;
        member->idle = false;
        // Parent, scale and pose are set while the copy is still inactive, so its OnEnable already
        // sees the new place. The scale goes back to the one recorded at creation, undoing what
        // the last user set.
        Transform& tr = obj->transform();
        tr.SetParent(nullptr);
        tr.SetLocalScale(member->scale);
        tr.SetLocalRotation(rotation);
        tr.SetLocalPosition(position);
        ++reused_;
        world().stats().Add("pool.reused");
        if (world().trace().On())
            world().trace().Emit("pool.reuse", {{"obj", obj->Path()}, {"template", t.name}});
        // OnEnable may give the copy straight back (a bullet that misses); that waits until
        // the activation is over, so the object is never switched off while being switched on.
        member->enabling = true;
        obj->SetActive(true);
        member->enabling = false;
        if (member->returnWhenEnabled && !obj->removed()) {
            member->returnWhenEnabled = false;
            Keep(*obj, *member);
        }
        return obj;
    }
    GameObject* obj = world().scenes().Instantiate(t, position, rotation, nullptr);
    if (!obj) return nullptr;
    ++created_;
    world().stats().Add("pool.created");
    obj->AddComponent<PoolMember>([&](PoolMember& m) {
        m.pool = this;
        m.source = &t;
        // Recorded before the caller gets the object and can rescale it.
        m.scale = obj->transform().localScale();
    });
    return obj;
}

bool ObjectPool::Give(GameObject& obj) {
    PoolMember* member = obj.GetComponent<PoolMember>();
    if (!member || member->pool.Get() != this || obj.removed()) return false;
    // A second return counts as done: the copy is not listed twice, and Remove does not destroy an
    // object that is waiting for reuse.
    if (member->idle) return true;
    if (member->enabling) {
        // Being switched on right now (see Take): kept once that is over.
        member->returnWhenEnabled = true;
        return true;
    }
    Keep(obj, *member);
    return true;
}

void ObjectPool::Keep(GameObject& obj, PoolMember& member) {
    auto& idle = idle_[member.source];
    // Absent entries go first so that they do not use up places under the limit.
    std::erase_if(idle, [](const Ref<GameObject>& r) { return r.IsAbsent(); });
    // A full list destroys the copy; with maxIdlePerTemplate 0 that happens to each one returned.
    if (idle.size() >= maxIdlePerTemplate) {
        world().Destroy(obj);
        return;
    }
    // Set before SetActive, since code run by the switch-off may call Remove again; Give then sees
    // the flag and stops.
    member.idle = true;
    obj.SetActive(false);
    obj.transform().SetParent(nullptr);
    idle.emplace_back(&obj);
    if (world().trace().On()) world().trace().Emit("pool.return", {{"obj", obj.Path()}});
}

size_t ObjectPool::IdleCount(const Template& t) const {
    auto it = idle_.find(&t);
    if (it == idle_.end()) return 0;
    size_t n = 0;
    // Counts live objects and not entries, as copies destroyed while idle can stay listed until a
    // later Take or Keep drops them.
    for (auto& r : it->second)
        if (r.Get()) ++n;
    return n;
}

} // namespace gloam
