// First-person controls of the window: the mouse turns the player (yaw) and its camera
// (pitch); WASD walks the player's capsule, kinematically, sliding along what it meets, so
// walls and shut doors stop it.
#pragma once

#include "host/Math.h"

namespace gloam {
class World;
class PhysicsService;
} // namespace gloam

namespace gloam::render {

class PlayerControls {
public:
    struct Keys {
        bool forward = false, back = false, left = false, right = false, run = false;
    };
    float lookDegreesPerPixel = 0.12f;
    float walkSpeed = 2.6f; // metres per second
    float runSpeed = 4.5f;

    // Mouse motion in pixels (right and down positive).
    void Look(World& world, float dx, float dy);
    // One frame of walking of `dt` real seconds (stopped while the game time is).
    void Walk(World& world, PhysicsService& physics, const Keys& keys, double dt);
    // The move that is left of `wanted` once it slides along what the capsule meets.
    static Vec3 Slide(PhysicsService& physics, const Vec3& base, float radius, float height,
                      Vec3 wanted);
};

} // namespace gloam::render
