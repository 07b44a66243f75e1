// One drawn frame of the world: the scene, then the GUI over it, at the screen's size.
// Used alike by the window, by screenshots and by the benchmarks.
#pragma once

#include "render/FrameStats.h"
#include "render/GuiRenderer.h"
#include "render/Png.h"
#include "render/RayRecorder.h"
#include "render/SceneRenderer.h"
#include "render/SceneView.h"

#include <memory>

struct SDL_Window;

namespace gloam::render {

class FrameRenderer {
public:
    // Needs a current OpenGL 3.3 context. `window` gives the GUI its keyboard.
    FrameRenderer(World& world, RayRecorder* rays, SDL_Window* window = nullptr,
                  void* glContext = nullptr);

    // Draws the world as it stands; the frame stays bound for reading or showing.
    void Draw(int width, int height, bool debug, double dt = 1.0 / 60.0,
              const GuiRenderer::Pointer& pointer = {});
    Image Read() const;
    // Times each pass of the frames drawn from now on (null: none).
    void SetStats(FrameStats* stats) { stats_ = stats; }

    SceneView& view() { return view_; }
    SceneRenderer& scene() { return scene_; }
    GuiRenderer& gui() { return gui_; }

private:
    World& world_;
    RayRecorder* rays_;
    SceneView view_;
    SceneRenderer scene_;
    GuiRenderer gui_;
    FrameStats* stats_ = nullptr;
};

} // namespace gloam::render
