// Draws a gathered frame with OpenGL 3.3 core (or OpenGL ES 3.0): lit shapes drawn instanced,
// decal and effect quads, trail ribbons and the debug overlay, into a framebuffer of the
// screen's size that a window shows or a screenshot reads back.
#pragma once

#include "render/Culling.h"
#include "render/FrameTarget.h"
#include "render/LitPrograms.h"
#include "render/Meshes.h"
#include "render/SceneView.h"
#include "render/ShadowMaps.h"

#include <cstdint>
#include <vector>

namespace gloam::render {

class FrameStats;

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Sizes the target (and its multisampled twin) and binds it for drawing.
    void BeginFrame(int width, int height, int msaaSamples) {
        target_.Begin(width, height, msaaSamples);
    }
    // The scene's passes; with `stats`, each pass is timed there.
    void DrawScene(const SceneView& view, bool debug, FrameStats* stats = nullptr);
    // Resolves multisampling; afterwards the GUI draws on the resolved target.
    void EndScene() { target_.Resolve(); }
    // The finished frame: copied to the window's framebuffer, or read back (rows top first,
    // RGBA).
    void BlitToWindow(int windowWidth, int windowHeight) {
        target_.BlitToWindow(windowWidth, windowHeight);
    }
    std::vector<uint8_t> ReadPixels() const { return target_.ReadPixels(); }
    int width() const { return target_.width(); }
    int height() const { return target_.height(); }
    ShadowMaps& shadows() { return shadows_; }

    // The depth of the visible shapes is laid down first, so the lit program runs once per
    // pixel however many shapes overlap there.
    bool depthPrePass = true;

private:
    // The frame's lights: the chosen ones, with their shadows and the lit programs' uniforms.
    void SetUpLights(const SceneView& view, const std::vector<int>& chosen,
                     const std::vector<LightShadow>& shadows);
    // The arrangement of the lights whose bits `mask` holds (bit i: chosen light i).
    std::vector<LitLight> Arrangement(uint32_t mask) const;
    // The chosen lights that reach the sphere (and the shape, when given).
    uint32_t LightMask(const SceneView& view, const Sphere& bounds,
                       const ShapeItem* shape = nullptr) const;
    // One face of a box: its centre and outward normal in the world, the box's axis it faces
    // along (0 x, 1 y, 2 z) and to which side, and the box's matrix and its inverse.
    struct BoxFace {
        Vec3 center{0}, normal{0};
        int axis = 0;
        float side = 1;
        const Mat4* box = nullptr;
        const Mat4* toBox = nullptr;
    };
    uint32_t FaceLightMask(const SceneView& view, const Sphere& bounds, const BoxFace& face) const;
    void DrawShapes(const SceneView& view, const std::vector<Sphere>& bounds,
                    const Frustum& frustum, FrameStats* stats);
    void DrawQuads(const SceneView& view);
    void DrawRibbons(const SceneView& view);
    void DrawDebug(const SceneView& view);
    void DrawLines(const SceneView& view);
    void UseFlat(const SceneView& view, const std::vector<float>& vertices);

    Meshes meshes_;
    LitPrograms lit_;
    ShadowMaps shadows_;
    FrameTarget target_;
    Batches batches_;
    unsigned flatProgram_ = 0, depthProgram_ = 0;
    int flatViewProj_ = -1, depthViewProj_ = -1;
    unsigned dynamicVao_ = 0, dynamicVbo_ = 0;
    // This frame's lights and what the lit programs read of them.
    std::vector<int> chosen_;
    std::vector<LitLight> lights_;
    LitFrame frame_;
    bool soft_ = false;
};

} // namespace gloam::render
