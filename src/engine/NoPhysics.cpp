// Until the Bullet binding lands: an engine physics with nothing in it.
#include "engine/Engine.h"
#include "host/NullServices.h"

namespace gloam {

namespace {
// Provides a physics service that simulates nothing: queries find no colliders, velocities read as
// zero whatever was set, and notices, forces and steps have no effect.
class EmptyPhysics : public EnginePhysics {
public:
    std::optional<RaycastHit> Raycast(const Vec3&, const Vec3&, float, LayerMask) override {
        return std::nullopt;
    }
    std::vector<Collider*> OverlapSphere(const Vec3&, float, LayerMask) override { return {}; }
    void ColliderChanged(Collider&) override {}
    void ColliderRemoved(Collider&) override {}
    void BodyChanged(RigidBody&) override {}
    void BodyRemoved(RigidBody&) override {}
    Vec3 GetVelocity(const RigidBody&) const override { return Vec3(0); }
    void SetVelocity(RigidBody&, const Vec3&) override {}
    Vec3 GetAngularVelocity(const RigidBody&) const override { return Vec3(0); }
    void SetAngularVelocity(RigidBody&, const Vec3&) override {}
    void AddForce(RigidBody&, const Vec3&, ForceMode, const Vec3*) override {}
    void AddTorque(RigidBody&, const Vec3&, ForceMode, bool) override {}
    void ResetMotion(RigidBody&) override {}
    void WakeUp(RigidBody&) override {}
    void Step(double) override {}
};
} // namespace

// The world is ignored, and no reference to it is kept. The caller owns the result and gets a real
// object rather than null, so calls through the interface work without a test.
std::unique_ptr<EnginePhysics> MakeBulletPhysics(World&) {
    return std::make_unique<EmptyPhysics>();
}

} // namespace gloam
