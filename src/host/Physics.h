// Colliders, rigid bodies and physics queries as components see them. The engine runs them
// on Bullet; colliders on an object and its descendants belong to the nearest rigid body
// above them (one compound body), else they are static.
#pragma once

#include "host/Object.h"

#include <optional>

namespace gloam {

class RigidBody;

// Force and Acceleration act over the next step, Impulse and VelocityChange at once.
// (The physics backend declares the same enum; the guard lets both headers meet.)
#ifndef GLOAM_FORCE_MODE_DECLARED
#define GLOAM_FORCE_MODE_DECLARED
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
#endif
const std::span<const char* const> EnumNames(ForceMode);

class Collider : public Behaviour {
public:
    static const char* StaticTypeName() { return "Collider"; }
    Vec3 center{0};
    bool isTrigger = false;

    // The rigid body this collider belongs to (on its object or the nearest above), if any.
    RigidBody* attachedRigidbody() const;
    void Visit(SettingsVisitor& v) override;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Call after changing a setting from code so the physics picks it up.
    void SettingsChanged();

    uint64_t physicsId = 0; // the engine's own handle for this collider
};

class BoxCollider : public Collider {
    GLOAM_COMPONENT(BoxCollider)
    Vec3 size{1};
    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
};

class SphereCollider : public Collider {
    GLOAM_COMPONENT(SphereCollider)
    float radius = 0.5f;
    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
};

class CapsuleCollider : public Collider {
    GLOAM_COMPONENT(CapsuleCollider)
    float radius = 0.5f;
    float height = 2;
    int direction = 1; // axis: 0 = X, 1 = Y, 2 = Z
    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
};

struct RigidbodyConstraints {
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    void Visit(SettingsVisitor& v);
    bool operator==(const RigidbodyConstraints&) const = default;
};

class RigidBody : public Component {
    GLOAM_COMPONENT(RigidBody)
public:
    float mass = 1;
    float drag = 0;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    float maxAngularVelocity = 7;
    RigidbodyConstraints constraints;
    Vec3 initialVelocity{0};

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void SettingsChanged();

    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;
    void SetAngularVelocity(const Vec3& w);
    void SetKinematic(bool k);
    void SetUseGravity(bool g);
    void AddForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& f, const Vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    // Velocities and forces cleared, the body awake at its object's pose.
    void ResetMotion();
    void WakeUp();

    uint64_t physicsId = 0;
};

struct RaycastHit {
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Transform& transform() const { return collider->transform(); }
};

struct Collision {
    Collider* collider = nullptr; // the other collider
    RigidBody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;
    Vec3 relativeVelocity{0};
    Vec3 point{0};
    Vec3 normal{0};
};

// The engine's physics, behind the components above.
class PhysicsService {
public:
    virtual ~PhysicsService() = default;
    // The closest collider on the mask's layers along the ray; triggers count unless
    // `hitTriggers` is false, as scene authors know from the usual engines.
    virtual std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction,
                                              float maxDistance, LayerMask mask,
                                              bool hitTriggers = true) = 0;
    virtual std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, LayerMask mask,
                                                 bool hitTriggers = true) = 0;

    virtual void ColliderChanged(Collider& c) = 0; // enabled, settings or parent changed
    virtual void ColliderRemoved(Collider& c) = 0;
    virtual void BodyChanged(RigidBody& b) = 0;
    virtual void BodyRemoved(RigidBody& b) = 0;

    virtual Vec3 GetVelocity(const RigidBody& b) const = 0;
    virtual void SetVelocity(RigidBody& b, const Vec3& v) = 0;
    virtual Vec3 GetAngularVelocity(const RigidBody& b) const = 0;
    virtual void SetAngularVelocity(RigidBody& b, const Vec3& w) = 0;
    virtual void AddForce(RigidBody& b, const Vec3& f, ForceMode mode, const Vec3* worldPoint) = 0;
    virtual void AddTorque(RigidBody& b, const Vec3& t, ForceMode mode, bool local) = 0;
    virtual void ResetMotion(RigidBody& b) = 0;
    virtual void WakeUp(RigidBody& b) = 0;
};

} // namespace gloam
