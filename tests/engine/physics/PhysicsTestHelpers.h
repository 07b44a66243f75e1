// Small builders and event counters shared by the physics world tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/PhysicsWorld.h"

namespace gloam::test {

constexpr double kDt = 0.02;
constexpr std::uint32_t kAllLayers = 0xffffffffu;

inline Pose At(glm::vec3 position, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    return Pose{position, rotation};
}

inline ShapeDesc Box(glm::vec3 size, Pose pose = {}, std::uint32_t layer = 0,
                     bool trigger = false) {
    ShapeDesc d;
    d.geometry = ShapeGeometry::Box(size);
    d.pose = pose;
    d.layer = layer;
    d.trigger = trigger;
    return d;
}

inline ShapeDesc Sphere(float radius, Pose pose = {}, std::uint32_t layer = 0,
                        bool trigger = false) {
    ShapeDesc d;
    d.geometry = ShapeGeometry::Sphere(radius);
    d.pose = pose;
    d.layer = layer;
    d.trigger = trigger;
    return d;
}

inline BodyDesc Dynamic(glm::vec3 position, float mass = 1.0f) {
    BodyDesc d;
    d.pose.position = position;
    d.mass = mass;
    return d;
}

inline BodyDesc Kinematic(glm::vec3 position) {
    BodyDesc d;
    d.pose.position = position;
    d.motion = MotionKind::Kinematic;
    return d;
}

// A static floor whose top face is at y = 0.
inline ShapeId AddFloor(PhysicsWorld& world, std::uint32_t layer = 0) {
    return world.AddShape(NoBody, Box({40, 1, 40}, At({0, -0.5f, 0}), layer));
}

// Events of the last step of one type, optionally only those whose side a is the given shape.
inline std::vector<ContactEvent> EventsOf(const PhysicsWorld& world, ContactEventType type,
                                          ShapeId a = NoShape) {
    std::vector<ContactEvent> out;
    for (const ContactEvent& e : world.ContactEvents())
        if (e.type == type && (!a.IsSet() || e.a.shape == a)) out.push_back(e);
    return out;
}

inline int CountOf(const PhysicsWorld& world, ContactEventType type, ShapeId a = NoShape) {
    return static_cast<int>(EventsOf(world, type, a).size());
}

} // namespace gloam::test
