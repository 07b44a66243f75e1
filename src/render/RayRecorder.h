// Keeps the last ray casts that components make, for the debug view: the world's physics
// service is wrapped, every call forwarded unchanged.
#pragma once

#include "host/Physics.h"

#include <array>

namespace gloam::render {

// Stands in for a world's physics service and hands each call on to the service it wraps, noting
// ray casts on the way. It registers itself on construction and puts the wrapped service back on
// destruction, so the world and that service must both outlive it. Overlap queries and body
// changes are passed on without a trace in the ring.
class RayRecorder : public PhysicsService {
public:
    struct Ray {
        Vec3 origin{0}, end{0};
        bool hit = false;
        // The world's frame count at the time of the cast, which tells fresh rays from older ones.
        int64_t frame = 0;
    };
    // Once this many are stored, a new cast overwrites the oldest.
    static constexpr size_t kKept = 64;

    // Wraps the world's physics; the world uses the recorder from now on.
    explicit RayRecorder(World& world);
    ~RayRecorder() override;
    // Casts made through this reference bypass the ring and stay out of the debug view.
    PhysicsService& inner() { return inner_; }

    // The kept casts, oldest first.
    std::vector<Ray> Recent() const;

    std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      LayerMask mask, bool hitTriggers) override;
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, LayerMask mask,
                                         bool hitTriggers) override {
        return inner_.OverlapSphere(center, radius, mask, hitTriggers);
    }
    void ColliderChanged(Collider& c) override { inner_.ColliderChanged(c); }
    void ColliderRemoved(Collider& c) override { inner_.ColliderRemoved(c); }
    void BodyChanged(RigidBody& b) override { inner_.BodyChanged(b); }
    void BodyRemoved(RigidBody& b) override { inner_.BodyRemoved(b); }
    Vec3 GetVelocity(const RigidBody& b) const override { return inner_.GetVelocity(b); }
    void SetVelocity(RigidBody& b, const Vec3& v) override { inner_.SetVelocity(b, v); }
    Vec3 GetAngularVelocity(const RigidBody& b) const override {
        return inner_.GetAngularVelocity(b);
    }
    void SetAngularVelocity(RigidBody& b, const Vec3& w) override {
        inner_.SetAngularVelocity(b, w);
    }
    void AddForce(RigidBody& b, const Vec3& f, ForceMode mode, const Vec3* worldPoint) override {
        inner_.AddForce(b, f, mode, worldPoint);
    }
    void AddTorque(RigidBody& b, const Vec3& t, ForceMode mode, bool local) override {
        inner_.AddTorque(b, t, mode, local);
    }
    void ResetMotion(RigidBody& b) override { inner_.ResetMotion(b); }
    void WakeUp(RigidBody& b) override { inner_.WakeUp(b); }

private:
    World& world_;
    // Borrowed, not owned; the destructor hands it back to the world.
    PhysicsService& inner_;
    std::array<Ray, kKept> rays_{};
    // next_ is the slot to write and wraps round; count_ stops at kKept. Together they tell where
    // the oldest entry lies.
    size_t next_ = 0, count_ = 0;
};

} // namespace gloam::render
