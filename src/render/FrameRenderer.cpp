// The scene pass and the GUI pass of one frame.
#include "render/FrameRenderer.h"

#include "host/World.h"

namespace gloam::render {

FrameRenderer::FrameRenderer(World& world, RayRecorder* rays, SDL_Window* window, void* glContext)
    : world_(world), rays_(rays), gui_(window, glContext) {}

// Gather comes first because it fills view_: its quality gives BeginFrame the sample count, and
// the scene and the GUI both draw from it.
void FrameRenderer::Draw(int width, int height, bool debug, double dt,
                         const GuiRenderer::Pointer& pointer) {
    if (stats_) stats_->BeginFrame();
    view_.Gather(world_, width, height, debug, rays_);
    // A mark books the time since the mark before it, so it must directly follow the work it
    // names.
    if (stats_) stats_->Mark("gather");
    scene_.BeginFrame(width, height, view_.quality.msaaSamples);
    scene_.DrawScene(view_, debug, stats_);
    scene_.EndScene();
    if (stats_) stats_->Mark("resolve");
    gui_.Draw(world_, view_, width, height, dt, pointer, debug);
    if (stats_) {
        stats_->Mark("gui");
        stats_->EndFrame();
    }
}

Image FrameRenderer::Read() const {
    return Image{scene_.width(), scene_.height(), scene_.ReadPixels()};
}

} // namespace gloam::render
