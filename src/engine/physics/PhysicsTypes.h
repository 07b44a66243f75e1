// Plain value types of the physics world: ids, poses, body and shape descriptions, hits, events.
#pragma once

#include <cstdint>
#include <limits>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace gloam {

// Handle to a rigid body. Ids of destroyed bodies go stale and are refused by every call.
struct BodyId {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    bool IsSet() const { return generation != 0; }
    friend bool operator==(const BodyId&, const BodyId&) = default;
};

// Handle to a collider shape. Ids of removed shapes go stale and are refused by every call.
struct ShapeId {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    bool IsSet() const { return generation != 0; }
    friend bool operator==(const ShapeId&, const ShapeId&) = default;
    friend bool operator<(const ShapeId& a, const ShapeId& b) {
        return a.index != b.index ? a.index < b.index : a.generation < b.generation;
    }
};

// "No body": a shape added with it is a static collider placed in world space.
inline constexpr BodyId NoBody{};
inline constexpr ShapeId NoShape{};

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

enum class MotionKind { Static, Kinematic, Dynamic };

// How a force or torque vector is read: Force and Acceleration act over the next step,
// Impulse and VelocityChange at once. Acceleration and VelocityChange ignore the mass.
// The same enum is declared by the host for components; the guard lets both headers meet.
#ifndef GLOAM_FORCE_MODE_DECLARED
#define GLOAM_FORCE_MODE_DECLARED
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
#endif

struct BodyDesc {
    Pose pose;
    MotionKind motion = MotionKind::Dynamic;
    float mass = 1.0f;
    float drag = 0.0f;         // linear: velocity *= 1 / (1 + drag * dt) each step
    float angularDrag = 0.05f; // angular velocity *= 1 / (1 + angularDrag * dt) each step
    bool useGravity = true;
    glm::bvec3 freezePosition{false}; // world axes x, y, z
    glm::bvec3 freezeRotation{false}; // world axes x, y, z
    float maxAngularVelocity = 7.0f;  // radians per second
    std::uint64_t userData = 0;
};

enum class ShapeType { Box, Sphere, Capsule };

struct ShapeGeometry {
    ShapeType type = ShapeType::Box;
    glm::vec3 size{1.0f}; // Box: full size
    float radius = 0.5f;  // Sphere, Capsule
    float height = 2.0f;  // Capsule: full height, caps included
    int axis = 1;         // Capsule: 0 = X, 1 = Y, 2 = Z

    static ShapeGeometry Box(glm::vec3 fullSize) { return {ShapeType::Box, fullSize}; }
    static ShapeGeometry Sphere(float r) { return {ShapeType::Sphere, glm::vec3(1.0f), r}; }
    static ShapeGeometry Capsule(float r, float h, int a = 1) {
        return {ShapeType::Capsule, glm::vec3(1.0f), r, h, a};
    }
};

struct ShapeDesc {
    ShapeGeometry geometry;
    Pose pose; // relative to the body; in world space for a shape without a body
    bool trigger = false;
    std::uint32_t layer = 0; // 0..31
    std::uint64_t userData = 0;
};

struct RayHit {
    ShapeId shape;
    BodyId body; // NoBody for a static collider
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
};

enum class ContactEventType {
    TriggerEnter,
    TriggerStay,
    TriggerExit,
    CollisionEnter,
    CollisionExit
};

// One side of a contact, with the user data copied so that exits of removed shapes still say
// whose they were.
struct ContactSide {
    ShapeId shape;
    BodyId body;
    std::uint64_t shapeUserData = 0;
    std::uint64_t bodyUserData = 0;
};

// Trigger events: `a` is the trigger shape, `b` the other shape. Collision events: `point` and
// `normal` (pointing from b towards a) describe the deepest contact point, `relativeVelocity` is
// the velocity of a minus that of b at that point before the step's solver ran.
struct ContactEvent {
    ContactEventType type = ContactEventType::TriggerEnter;
    ContactSide a;
    ContactSide b;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 relativeVelocity{0.0f};
};

} // namespace gloam
