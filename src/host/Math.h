// Vector, rotation and colour types shared by every component, with the engine's conventions:
// +Y up, +Z forward, +X right; Euler angles in degrees applied Z, then X, then Y.
#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace gloam {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

// A 32-bit set of layers: bit n stands for layer n, every layer 0..31 alike.
struct LayerMask {
    uint32_t value = 0;
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && (value & (uint32_t{1} << layer)) != 0;
    }
    static constexpr LayerMask Everything() { return {0xFFFFFFFFu}; }
    static constexpr LayerMask Only(int layer) { return {uint32_t{1} << layer}; }
    bool operator==(const LayerMask&) const = default;
};

inline Quat Identity() {
    return Quat(1, 0, 0, 0);
}

// Rotation from Euler angles in degrees, applied Z first, then X, then Y.
Quat EulerToQuat(const Vec3& degrees);
// Euler angles in degrees, each in [0, 360), that EulerToQuat turns back into q.
Vec3 QuatToEuler(const Quat& q);

// The rotation whose forward (+Z) axis points along `forward` and whose up axis lies as close
// to `up` as it can; another up is taken when the two are parallel.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

inline float Distance(const Vec3& a, const Vec3& b) {
    return glm::length(a - b);
}

} // namespace gloam
