// Depth maps for the lights that cast shadows at the current quality: a 2D map seen from a
// spot light, a cube of six faces around a point light. The lit shader compares a pixel's
// depth as the light sees it with the map's, filtered over neighbouring texels (PCF).
#pragma once

#include "render/SceneView.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gloam::render {

// What the lit shader needs of one light's shadow.
struct LightShadow {
    enum Kind { None = 0, Spot = 1, Point = 2 };
    Kind kind = None;
    int slot = 0;            // which map of its kind
    Mat4 matrix{1};          // spot: world to map coordinates and depth, all in [0, 1]
    float nearClip = 0.05f;  // the depth range of the map's projection
    float farClip = 10;      //
    float texelPerMetre = 0; // a texel's width in metres, one metre from the light
    float texelUv = 0;       // a texel's width in map coordinates
};

class ShadowMaps {
public:
    static constexpr int kSlots = 4; // maps of each kind

    ShadowMaps();
    ~ShadowMaps();
    ShadowMaps(const ShadowMaps&) = delete;
    ShadowMaps& operator=(const ShadowMaps&) = delete;

    // Draws the maps of the given lights (indices into view.lights; directional lights get
    // none) with `draw`, which issues one caster's triangles. A map whose light and casters
    // have not moved since it was drawn is kept. Leaves the framebuffer unbound.
    std::vector<LightShadow> Render(const SceneView& view, const std::vector<int>& lights,
                                    const std::function<void(const ShapeItem&)>& draw);
    // Binds the spot maps to units first..first+3 and the cubes to the four after them.
    void Bind(int firstUnit) const;
    // The next Render draws every map again, moved or not.
    void Invalidate();

private:
    struct Map {
        unsigned texture = 0;
        int size = 0;
        uint64_t signature = 0; // of the light and casters the map was drawn for
        uint64_t owner = 0;     // the light it belongs to
    };
    void Ensure(Map& map, bool cube, int size);
    void DrawCasters(const Mat4& viewProj, const std::vector<const ShapeItem*>& casters,
                     const std::function<void(const ShapeItem&)>& draw);

    unsigned program_ = 0, fbo_ = 0;
    int modelLoc_ = -1, viewProjLoc_ = -1;
    Map spot_[kSlots], cube_[kSlots];
};

} // namespace gloam::render
