// Draws a gathered frame with OpenGL 3.3 core: lit shapes, decal and effect quads, trail
// ribbons and the debug overlay, into a framebuffer of the screen's size that a window
// shows or a screenshot reads back.
#pragma once

#include "render/SceneView.h"
#include "render/ShadowMaps.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gloam::render {

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Sizes the target (and its multisampled twin) and binds it for drawing.
    void BeginFrame(int width, int height, int msaaSamples);
    void DrawScene(const SceneView& view, bool debug);
    // Resolves multisampling; afterwards the GUI draws on the resolved target.
    void EndScene();
    // The finished frame: copied to the window's framebuffer, or read back (rows top first,
    // RGBA).
    void BlitToWindow(int windowWidth, int windowHeight);
    std::vector<uint8_t> ReadPixels() const;
    int width() const { return width_; }
    ShadowMaps& shadows() { return shadows_; }
    int height() const { return height_; }

private:
    struct Mesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int count = 0;
    };
    struct Target {
        unsigned fbo = 0, color = 0, depth = 0;
        int samples = 0;
    };
    Mesh Upload(const std::vector<float>& vertices, const std::vector<uint32_t>& indices);
    const Mesh& CapsuleMesh(float radius, float height);
    void MakeTarget(Target& t, int samples);
    void FreeTarget(Target& t);
    void DrawShapes(const SceneView& view, const std::vector<ShapeItem>& items, bool wire);
    void DrawQuads(const SceneView& view);
    void DrawRibbons(const SceneView& view);
    void DrawLines(const SceneView& view);
    void UseFlat(const SceneView& view, const std::vector<float>& vertices);
    void DrawMesh(const ShapeItem& s);
    std::vector<int> ChooseLights(const SceneView& view) const;
    // Binds the lit program for these lights (one entry per drawn light) with the frame's
    // camera, ambient and fog.
    void UseLit(const SceneView& view, const std::vector<LightShadow>& lights, bool soft);
    void SetLights(const SceneView& view, const std::vector<int>& chosen,
                   const std::vector<LightShadow>& shadows);

    std::map<std::string, unsigned> litPrograms_;
    unsigned litProgram_ = 0, flatProgram_ = 0;
    Mesh box_, sphere_, quad_;
    std::map<std::pair<int, int>, Mesh> capsules_;
    unsigned dynamicVao_ = 0, dynamicVbo_ = 0;
    ShadowMaps shadows_;
    Target resolved_, multisampled_;
    int width_ = 0, height_ = 0, samples_ = 0;
};

} // namespace gloam::render
