// Bounding spheres against the view, light ranges and spot cones.
#include "render/Culling.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_access.hpp>

namespace gloam::render {

Sphere BoundsOf(const ShapeItem& s) {
    const Vec3 axes(glm::length(Vec3(s.model[0])), glm::length(Vec3(s.model[1])),
                    glm::length(Vec3(s.model[2])));
    const float widest = std::max({axes.x, axes.y, axes.z});
    float r = 0;
    if (s.kind == ShapeKind::Box)
        r = 0.5f * glm::length(axes);
    else if (s.kind == ShapeKind::Sphere)
        r = 0.5f * widest;
    else
        r = std::max(s.radius, s.height * 0.5f) * widest;
    return {Vec3(s.model[3]), r};
}

Frustum::Frustum(const Mat4& m) {
    // Rows of the matrix: a point is inside when -w <= x, y, z <= w.
    const Vec4 row[4] = {glm::row(m, 0), glm::row(m, 1), glm::row(m, 2), glm::row(m, 3)};
    for (int i = 0; i < 3; ++i) {
        planes[2 * i] = row[3] + row[i];
        planes[2 * i + 1] = row[3] - row[i];
    }
    for (Vec4& p : planes) {
        const float n = glm::length(Vec3(p));
        if (n > 1e-12f) p /= n;
    }
}

bool Frustum::Sees(const Sphere& s) const {
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), s.center) + p.w < -s.radius) return false;
    return true;
}

bool Reaches(const LightItem& l, const Sphere& s) {
    if (l.kind == LightKind::Directional) return true;
    const Vec3 d = s.center - l.position;
    const float dist = glm::length(d);
    if (dist > l.range + s.radius) return false;
    if (l.kind != LightKind::Spot || dist <= s.radius) return true;
    // The cone's half angle widened by the angle the sphere spans as the light sees it.
    const float len = glm::length(l.direction);
    if (len < 1e-6f) return true;
    const float half = glm::radians(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f);
    const float spans = std::asin(std::clamp(s.radius / dist, 0.0f, 1.0f));
    const float angle = std::acos(std::clamp(glm::dot(d / dist, l.direction / len), -1.0f, 1.0f));
    return angle <= half + spans + 0.02f;
}

bool Reaches(const LightItem& l, const ShapeItem& shape, const Sphere& s) {
    if (!Reaches(l, s)) return false;
    if (l.kind == LightKind::Directional || shape.kind != ShapeKind::Box) return true;
    // The box's nearest point to the light: the light's place in the unit box's space,
    // clamped to the box, taken back to the world.
    const Mat4& m = shape.model;
    if (std::fabs(glm::determinant(glm::mat3(m))) < 1e-12f) return true;
    const Vec3 local = Vec3(glm::inverse(m) * Vec4(l.position, 1));
    const Vec3 nearest = Vec3(m * Vec4(glm::clamp(local, Vec3(-0.5f), Vec3(0.5f)), 1));
    return glm::length(nearest - l.position) <= l.range;
}

std::vector<int> ChooseLights(const SceneView& view, const Frustum& frustum, int maxLights) {
    std::vector<std::pair<float, int>> scored;
    for (size_t i = 0; i < view.lights.size(); ++i) {
        const LightItem& l = view.lights[i];
        float score = 1e9f;
        if (l.kind != LightKind::Directional) {
            // A light lights only what lies within its range: if the view sees none of
            // that, it lights nothing seen.
            if (!frustum.Sees({l.position, l.range})) continue;
            const float q =
                glm::length(l.position - view.camera.position) / std::max(l.range, 0.01f);
            score = l.intensity / (1 + q * q);
        }
        scored.emplace_back(-score, static_cast<int>(i));
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t n = static_cast<size_t>(std::max(0, maxLights));
    std::vector<int> out;
    for (size_t i = 0; i < scored.size() && i < n; ++i)
        out.push_back(scored[i].second);
    return out;
}

} // namespace gloam::render
