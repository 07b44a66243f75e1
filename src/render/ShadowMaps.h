// Depth maps for the lights that cast shadows at the current quality: a 2D map seen from a
// spot light, a cube of six faces around a point light. The lit shader compares a pixel's
// depth as the light sees it with the map's, filtered over neighbouring texels (PCF).
//
// A map is drawn again only where a caster inside its light's reach (and in view of the face)
// moved. Casters that have stood still for a while are kept in a still copy of the map, so a
// fan turning or a lift moving near a light costs a copy of that copy and the movers alone.
#pragma once

#include "render/Culling.h"
#include "render/Meshes.h"
#include "render/SceneView.h"

#include <cstdint>
#include <unordered_map>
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
    // Frames a shape must stand still before it counts as still (kept in the still copy).
    static constexpr int kStillFrames = 30;

    explicit ShadowMaps(Meshes& meshes);
    ~ShadowMaps();
    ShadowMaps(const ShadowMaps&) = delete;
    ShadowMaps& operator=(const ShadowMaps&) = delete;

    // Draws what changed of the maps of the given lights (indices into view.lights;
    // directional lights get none). `bounds` holds each of view.shapes' spheres. Leaves the
    // framebuffer unbound.
    std::vector<LightShadow> Render(const SceneView& view, const std::vector<int>& lights,
                                    const std::vector<Sphere>& bounds);
    // Binds the spot maps to units first..first+3 and the cubes to the four after them.
    void Bind(int firstUnit) const;
    // The next Render draws every map again, moved or not.
    void Invalidate();
    // Map faces drawn in the last Render (a spot map has one face, a cube six).
    int facesDrawn() const { return facesDrawn_; }

private:
    struct Face {
        uint64_t still = 0;  // the still casters the face holds
        uint64_t moving = 0; // the moving casters drawn over them, 0 for none
        uint64_t kept = 0;   // the still casters the still copy's face holds
    };
    struct Map {
        unsigned texture = 0;
        unsigned stillCopy = 0; // made when movers first come near
        int size = 0;
        uint64_t owner = 0; // the light it belongs to
        Face faces[6];
    };
    struct Motion {
        uint64_t pose = 0;
        int stillFor = 0;
        uint64_t seen = 0;
    };
    unsigned MakeTexture(bool cube, int size);
    void Ensure(Map& map, bool cube, int size);
    void UpdateMotion(const SceneView& view);
    void Attach(unsigned fbo, unsigned texture, bool cube, int face);
    void DrawCasters(const Mat4& viewProj, const std::vector<const ShapeItem*>& casters);

    Meshes& meshes_;
    unsigned program_ = 0, fbo_ = 0, readFbo_ = 0;
    int viewProjLoc_ = -1;
    Map spot_[kSlots], cube_[kSlots];
    std::unordered_map<const void*, Motion> motion_;
    std::vector<bool> moving_; // per shape of the view, this frame
    uint64_t frame_ = 0;
    int facesDrawn_ = 0;
    bool bound_ = false;
    Batches batches_;
};

} // namespace gloam::render
