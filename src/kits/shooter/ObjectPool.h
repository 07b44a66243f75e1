// The shooter kit's object pool: copies of templates that are taken out of the world instead
// of being removed, and enabled again (so their OnEnable runs) when the next copy is asked for.
#pragma once

#include "host/World.h"

#include <unordered_map>
#include <vector>

namespace gloam {

class ObjectPool;

// Put by the pool on every object it made: where the object goes back to.
class PoolMember : public Component {
    GLOAM_COMPONENT(PoolMember)
public:
    Ref<ObjectPool> pool;
    const Template* source = nullptr;
    Vec3 scale{1}; // the template's own scale, given back on every reuse
    bool idle = false;
    bool enabling = false;          // the pool is switching it on right now
    bool returnWhenEnabled = false; // given back while it was being switched on

    void Visit(SettingsVisitor& v) override { v("idle", idle); }
};

class ObjectPool : public Behaviour {
    GLOAM_COMPONENT(ObjectPool)
public:
    // Idle copies kept per template; a copy given back beyond that is removed instead.
    uint32_t maxIdlePerTemplate = 256;

    void Visit(SettingsVisitor& v) override;

    // The scene's pool, or a new one on the kit's object when the scene has none.
    static ObjectPool& Of(World& world);
    // The pool `obj` came from, if it came from one that still exists.
    static ObjectPool* PoolOf(const GameObject& obj);
    // A copy of `t` at the pose: from `pool` when given and enabled, else newly created.
    static GameObject* Spawn(World& world, const Template& t, const Vec3& position,
                             const Quat& rotation, ObjectPool* pool);
    // Takes `obj` out of the world: back to its pool when it came from one, else removed at
    // the end of the frame.
    static void Remove(GameObject& obj);

    // A copy of `t`: an idle one enabled again at the pose (with the template's scale), or a
    // new one. Reused copies run OnEnable inside this call.
    GameObject* Take(const Template& t, const Vec3& position, const Quat& rotation);
    // Deactivates one of this pool's copies and keeps it for reuse; false when `obj` is not
    // one of them.
    bool Give(GameObject& obj);

    size_t IdleCount(const Template& t) const;
    size_t created() const { return created_; }
    size_t reused() const { return reused_; }

private:
    void Keep(GameObject& obj, PoolMember& member);

    std::unordered_map<const Template*, std::vector<Ref<GameObject>>> idle_;
    size_t created_ = 0;
    size_t reused_ = 0;
};

} // namespace gloam
