// Rigid bodies, colliders, triggers, contact events and ray casts on top of Bullet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics/PhysicsTypes.h"

namespace gloam {

// One physics scene. Everything runs on the caller's thread; nothing is shared between worlds.
//
// Bodies carry the motion (static, kinematic or dynamic); shapes are the colliders, attached to
// a body or standing alone as static colliders. The solid shapes of one body form one compound
// whose centre of mass and inertia follow from the body's mass spread over the shapes' volumes.
// Trigger shapes never push anything and follow their body.
//
// Calls with a stale or unset id, or with values that are not finite, change nothing and return
// false (or a neutral value); LastError() then says what was refused. A result that can be a
// refusal is [[nodiscard]]: callers log or handle it.
//
// Contact events are gathered during Step(): a pair touches when a contact point has a
// penetration (distance at most 1 mm); a colliding pair then stays in touch while its contact
// manifold keeps a point within 1 cm, so resting bodies do not flicker in and out of contact.
// Trigger pairs produce Enter, then Stay at every step, then Exit; solid pairs with at least
// one dynamic body produce CollisionEnter and CollisionExit. Disabling or removing a shape (or
// destroying its body, or turning it into or out of a trigger) ends its pairs at once: their
// Exit events come first in the next step's list and the shape takes part in nothing further.
class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // World
    void SetGravity(glm::vec3 gravity); // (0, -9.81, 0) by default
    glm::vec3 Gravity() const;
    // Advances the world by exactly dt seconds in one step. Refuses dt that is not positive.
    [[nodiscard]] bool Step(double dt);
    // Events of the last Step(), in order: exits of shapes disabled or removed since the step
    // before, then the step's exits, enters and stays.
    const std::vector<ContactEvent>& ContactEvents() const;
    // Dynamic bodies that were awake during the last Step(), whose poses want writing back.
    const std::vector<BodyId>& MovedBodies() const;
    const std::string& LastError() const;

    // Bodies
    [[nodiscard]] BodyId CreateBody(const BodyDesc& desc);
    [[nodiscard]] bool DestroyBody(BodyId body); // removes its shapes too
    bool IsValid(BodyId body) const;
    Pose GetPose(BodyId body) const;
    // Teleport: the body is placed at once, keeping its velocity (a kinematic body gets none
    // from the jump).
    [[nodiscard]] bool SetBodyPose(BodyId body, const Pose& pose);
    // Kinematic motion: the body reaches the pose at the next step, with the velocity that
    // takes, so it pushes dynamic bodies on its way. Queries see the new pose at once.
    [[nodiscard]] bool MoveKinematic(BodyId body, const Pose& pose);
    [[nodiscard]] bool SetMotionKind(BodyId body, MotionKind motion);
    MotionKind GetMotionKind(BodyId body) const;
    [[nodiscard]] bool SetKinematic(BodyId body, bool kinematic); // kinematic or dynamic
    bool IsKinematic(BodyId body) const;
    [[nodiscard]] bool SetUseGravity(BodyId body, bool useGravity);
    [[nodiscard]] bool SetMass(BodyId body, float mass);
    float GetMass(BodyId body) const;
    [[nodiscard]] bool SetDrag(BodyId body, float drag);
    [[nodiscard]] bool SetAngularDrag(BodyId body, float angularDrag);
    [[nodiscard]] bool SetMaxAngularVelocity(BodyId body, float maxAngularVelocity);
    [[nodiscard]] bool SetConstraints(BodyId body, glm::bvec3 freezePosition,
                                      glm::bvec3 freezeRotation);
    glm::vec3 GetLinearVelocity(BodyId body) const;
    [[nodiscard]] bool SetLinearVelocity(BodyId body, glm::vec3 velocity);
    glm::vec3 GetAngularVelocity(BodyId body) const; // world space, radians per second
    [[nodiscard]] bool SetAngularVelocity(BodyId body, glm::vec3 velocity);
    [[nodiscard]] bool WakeUp(BodyId body);
    bool IsSleeping(BodyId body) const;
    // Zero linear and angular velocity and drop the forces gathered for the next step.
    [[nodiscard]] bool ResetMotion(BodyId body);
    std::uint64_t BodyUserData(BodyId body) const;

    // Forces act on dynamic bodies only; on other bodies they are accepted and do nothing.
    [[nodiscard]] bool AddForce(BodyId body, glm::vec3 force, ForceMode mode = ForceMode::Force);
    [[nodiscard]] bool AddRelativeForce(BodyId body, glm::vec3 force,
                                        ForceMode mode = ForceMode::Force);
    [[nodiscard]] bool AddForceAtPosition(BodyId body, glm::vec3 force, glm::vec3 worldPoint,
                                          ForceMode mode = ForceMode::Force);
    [[nodiscard]] bool AddTorque(BodyId body, glm::vec3 torque, ForceMode mode = ForceMode::Force);
    [[nodiscard]] bool AddRelativeTorque(BodyId body, glm::vec3 torque,
                                         ForceMode mode = ForceMode::Force);
    // AddTorque, scaled down where need be so that the spin it gives raises the body's kinetic
    // energy by at most maxGain; answers the gain.
    [[nodiscard]] float AddTorqueWithin(BodyId body, glm::vec3 torque, ForceMode mode,
                                        float maxGain);
    // Kinetic energy the body lost during the last Step() (none when it gained).
    float EnergyLostInStep(BodyId body) const;

    // Shapes
    [[nodiscard]] ShapeId AddShape(BodyId body, const ShapeDesc& desc); // body may be NoBody
    [[nodiscard]] bool RemoveShape(ShapeId shape);
    bool IsValid(ShapeId shape) const;
    [[nodiscard]] bool SetShapeEnabled(ShapeId shape, bool enabled);
    bool IsShapeEnabled(ShapeId shape) const;
    [[nodiscard]] bool SetShapeLocalPose(ShapeId shape, const Pose& localPose); // shape on a body
    [[nodiscard]] bool SetStaticShapePose(ShapeId shape,
                                          const Pose& worldPose); // shape without a body
    Pose ShapeWorldPose(ShapeId shape) const;
    [[nodiscard]] bool SetShapeLayer(ShapeId shape, std::uint32_t layer);
    std::uint32_t ShapeLayer(ShapeId shape) const;
    [[nodiscard]] bool SetShapeTrigger(ShapeId shape, bool trigger);
    bool IsShapeTrigger(ShapeId shape) const;
    [[nodiscard]] bool SetShapeGeometry(ShapeId shape, const ShapeGeometry& geometry);
    [[nodiscard]] BodyId ShapeBody(ShapeId shape) const;
    std::uint64_t ShapeUserData(ShapeId shape) const;

    // Queries. Bit n of a layer mask stands for layer n, for every layer 0..31.
    // Closest hit along the ray within maxDistance (an infinite distance is cut to 100 km).
    // Rays starting inside a shape do not hit that shape.
    std::optional<RayHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                  std::uint32_t layerMask, bool hitTriggers = false) const;
    // Enabled shapes on the mask's layers that overlap the sphere, ordered by id.
    std::vector<ShapeId> OverlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask,
                                       bool hitTriggers = false) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace gloam
