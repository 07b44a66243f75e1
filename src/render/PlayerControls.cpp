// Mouse look and a kinematic capsule walk that collides through ray probes.
#include "render/PlayerControls.h"

#include "host/Camera.h"
#include "host/Physics.h"
#include "host/World.h"

#include <cmath>

namespace gloam::render {

namespace {

// Turns mouse motion and held keys into rotation and movement of the player, found on each call by
// tag or else as the root of the main camera. Look writes the angles straight to the transforms.
// Walk makes a level step from the body's facing, has Slide shorten it against what its rays hit,
// then moves the transform once. Both do nothing without a player or while the time scale is zero
// or less.
GameObject* Player(World& world) {
    if (GameObject* p = world.FindWithTag("Player")) return p;
    Camera* cam = Camera::main(world);
    return cam ? &cam->transform().root().gameObject() : nullptr;
}

// Gives a unit vector or exactly zero, so callers tell "no horizontal part" by length alone; a
// slope's normal (0.6, 0.8, 0) becomes (1, 0, 0) and counts as a wall.
Vec3 Flat(Vec3 v) {
    v.y = 0;
    const float l = glm::length(v);
    return l > 1e-6f ? v / l : Vec3(0);
}

} // namespace

void PlayerControls::Look(World& world, float dx, float dy) {
    GameObject* player = Player(world);
    Camera* cam = Camera::main(world);
    if (!player || world.time().timeScale <= 0) return;
    // The player's look settings (Input::lookSensitivity, invertLook).
    const Input& in = world.input();
    dx *= in.lookSensitivity;
    dy *= in.lookSensitivity * (in.invertLook ? -1.0f : 1.0f);
    Transform& body = player->transform();
    Vec3 e = body.eulerAngles();
    body.SetEulerAngles(Vec3(e.x, e.y + dx * lookDegreesPerPixel, e.z));
    // When the camera is itself the body, or hangs elsewhere, only the yaw applies.
    if (cam && &cam->transform() != &body && cam->transform().IsChildOf(body)) {
        Transform& head = cam->transform();
        float pitch = head.localEulerAngles().x;
        // Angles may read as 0 to 360, so 350 must become -10 before the clamp; left alone, it
        // would snap to 85.
        if (pitch > 180) pitch -= 360;
        pitch = std::clamp(pitch + dy * lookDegreesPerPixel, -85.0f, 85.0f);
        const Vec3 le = head.localEulerAngles();
        head.SetLocalEulerAngles(Vec3(pitch, le.y, le.z));
    }
}

Vec3 PlayerControls::Slide(PhysicsService& physics, const Vec3& base, float radius, float height,
                           Vec3 wanted) {
    // Rays from the capsule's axis, at its knees, middle and head, fanned around the move:
    // each wall they meet takes away the part of the move that would enter it. Rays start
    // inside the player's own capsule, which they therefore never hit.
    constexpr float kSkin = 0.02f;
    const float heights[3] = {std::min(0.35f, height * 0.3f), height * 0.5f,
                              std::max(height - 0.1f, height * 0.7f)};
    const float fan[5] = {0, 35, -35, 70, -70};
    // Sliding off one wall can point the move into another, as in a corner, so the clipped move is
    // probed again, up to three times.
    for (int pass = 0; pass < 3; ++pass) {
        const float len = glm::length(wanted);
        if (len < 1e-6f) return Vec3(0);
        const Vec3 dir = wanted / len;
        bool clipped = false;
        for (float h : heights)
            for (float a : fan) {
                const float r = glm::radians(a);
                const Vec3 d(dir.x * std::cos(r) - dir.z * std::sin(r), 0,
                             dir.x * std::sin(r) + dir.z * std::cos(r));
                const Vec3 origin = base + Vec3(0, h, 0);
                auto hit = physics.Raycast(origin, d, radius + len + kSkin + 0.05f,
                                           LayerMask::Everything(), false);
                if (!hit) continue;
                const Vec3 n = Flat(hit->normal);
                if (glm::length(n) < 0.5f) continue; // floors and ceilings don't stop a walk
                // The ray's length projected on the normal is the axis's straight distance to the
                // wall, whatever the ray's angle.
                const float gap = hit->distance * glm::dot(d, -n);
                const float allowed = gap - radius - kSkin;
                const float into = -glm::dot(wanted, n);
                if (into > allowed) {
                    // Only the excess goes, and motion along the wall stays. Facing a wall 0.35
                    // away with radius 0.3, allowed is 0.03, so a step of 0.075 loses 0.045.
                    wanted += n * (into - std::max(allowed, 0.0f));
                    clipped = true;
                }
            }
        if (!clipped) break;
    }
    return wanted;
}

void PlayerControls::Walk(World& world, PhysicsService& physics, const Keys& keys, double dt) {
    GameObject* player = Player(world);
    if (!player || world.time().timeScale <= 0 || dt <= 0) return;
    Vec3 move(0);
    const Transform& body = player->transform();
    const Vec3 fwd = Flat(body.forward()), right = Flat(body.right());
    if (keys.forward) move += fwd;
    if (keys.back) move -= fwd;
    if (keys.right) move += right;
    if (keys.left) move -= right;
    // Opposite keys cancel to zero, which can't be normalized.
    if (glm::length(move) < 1e-6f) return;
    // Normalizing first keeps a diagonal at the same speed as a straight walk.
    move = glm::normalize(move) * (keys.run ? runSpeed : walkSpeed) * static_cast<float>(dt);
    float radius = 0.3f, height = 1.8f;
    Vec3 center(0);
    if (auto* cap = player->GetComponent<CapsuleCollider>()) {
        const Vec3 s = body.lossyScale();
        radius = cap->radius * std::max(std::fabs(s.x), std::fabs(s.z));
        // A capsule can't be shorter than its two end caps.
        height = std::max(cap->height * std::fabs(s.y), radius * 2);
        center = cap->center * s;
    }
    const Vec3 base = body.position() + center - Vec3(0, height * 0.5f, 0);
    const Vec3 allowed = Slide(physics, base, radius, height, move);
    // The step and the flattened normals have no y, so the player's height never changes here.
    if (glm::length(allowed) > 1e-6f) player->transform().SetPosition(body.position() + allowed);
}

} // namespace gloam::render
