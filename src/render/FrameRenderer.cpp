// The scene pass and the GUI pass of one frame.
#include "render/FrameRenderer.h"

#include "host/World.h"

namespace gloam::render {

// Draws a frame in a fixed order: the world is gathered into one view, the scene is drawn from it,
// and the GUI follows, using that same view.
FrameRenderer::FrameRenderer(World& world, RayRecorder* rays, SDL_Window* window, void* glContext)
    : world_(world), rays_(rays), gui_(window, glContext) {}

void FrameRenderer::Draw(int width, int height, bool debug, double dt,
                         const GuiRenderer::Pointer& pointer) {
    view_.Gather(world_, width, height, debug, rays_);
    // The sample count comes from the view, so Gather has to run first.
    scene_.BeginFrame(width, height, view_.quality.msaaSamples);
    scene_.DrawScene(view_, debug);
    scene_.EndScene();
    gui_.Draw(world_, view_, width, height, dt, pointer, debug);
}

Image FrameRenderer::Read() const {
    return Image{scene_.width(), scene_.height(), scene_.ReadPixels()};
}

} // namespace gloam::render
