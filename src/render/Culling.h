// What can be left out of a frame: shapes outside the view, lights whose reach the view does
// not see, lights that cannot reach a shape. All tests are conservative: a bounding sphere
// against planes, cones and ranges.
#pragma once

#include "render/SceneView.h"

#include <vector>

namespace gloam::render {

struct Sphere {
    Vec3 center{0};
    float radius = 0;
};
// A sphere around the shape's centre that holds all of it.
Sphere BoundsOf(const ShapeItem& s);

// The six planes of a view-projection's clip volume, normals inwards.
struct Frustum {
    explicit Frustum(const Mat4& viewProj);
    bool Sees(const Sphere& s) const;
    Vec4 planes[6];
};

// Whether any of the sphere lies within the light's range (and cone, for a spot).
bool Reaches(const LightItem& light, const Sphere& s);
// The same for a shape with its bounding sphere `s`; a box is measured by its own faces, so a
// long wall is not lit by every lamp its sphere would reach.
bool Reaches(const LightItem& light, const ShapeItem& shape, const Sphere& s);

// The quality's number of lights among those whose reach the view sees, those that light most
// around the camera first: directional lights, then by intensity over distance measured in
// each light's range. Indices into view.lights.
std::vector<int> ChooseLights(const SceneView& view, const Frustum& frustum, int maxLights);

} // namespace gloam::render
