// Framebuffer objects of the frame's size, multisample resolve, letterboxed blit, read back.
#include "render/FrameTarget.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <stdexcept>

namespace gloam::render {

// Deleting the OpenGL objects needs their context still current, so the target has to go before
// the context does.
FrameTarget::~FrameTarget() {
    Free(resolved_);
    Free(multisampled_);
}

// Builds colour and depth-stencil storage at width_ by height_, which must be set beforehand, and
// leaves the new framebuffer bound. Zero samples means plain storage.
void FrameTarget::Make(Target& t, int samples) {
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width_,
                                         height_);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              t.depth);
    // All three names are already stored in t here, so Free can still delete them after the throw.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("the frame's framebuffer is incomplete");
}

void FrameTarget::Free(Target& t) {
    // A nonzero fbo marks a target as made. The reset below brings it back to zero, so freeing
    // twice does nothing.
    if (!t.fbo) return;
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteRenderbuffers(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
    t = Target{};
}

void FrameTarget::Begin(int width, int height, int msaaSamples) {
    // At least one pixel each way keeps the storage valid for an empty window, and BlitToWindow
    // divides by these sizes.
    width = std::clamp(width, 1, 8192);
    height = std::clamp(height, 1, 8192);
    if (msaaSamples > 0) {
        int maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // Capping before the comparison with samples_ matters: with 8 asked and 4 supported,
        // samples_ holds 4 and later frames reuse the target instead of making it anew.
        msaaSamples = std::min(msaaSamples, maxSamples);
    }
    if (width != width_ || height != height_ || !resolved_.fbo) {
        // Both targets depend on the size, so both go, and width_ and height_ must change before
        // Make reads them.
        Free(resolved_);
        Free(multisampled_);
        width_ = width;
        height_ = height;
        Make(resolved_, 0);
    }
    // After a resize the sample count may be unchanged while the multisampled target has just been
    // freed; the second test makes it again.
    if (msaaSamples != samples_ || (msaaSamples > 0 && !multisampled_.fbo)) {
        Free(multisampled_);
        samples_ = msaaSamples;
        if (samples_ > 0) Make(multisampled_, samples_);
    }
    BindForScene();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void FrameTarget::BindForScene() const {
    glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 0 ? multisampled_.fbo : resolved_.fbo);
    glViewport(0, 0, width_, height_);
}

void FrameTarget::Resolve() {
    // Without multisampling the scene was drawn straight into resolved_, so there is nothing to
    // copy. A multisampled blit needs equal rectangles, and only colour is carried over, not
    // depth.
    if (samples_ > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_.fbo);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, resolved_.fbo);
    glViewport(0, 0, width_, height_);
}

void FrameTarget::BlitToWindow(int windowWidth, int windowHeight) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0, 0, 0, 1);
    // The clear covers the whole window, so the bars beside the picture are black and keep nothing
    // of earlier frames.
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame keeps its aspect inside the window, letterboxed.
    const float s = std::min(static_cast<float>(windowWidth) / width_,
                             static_cast<float>(windowHeight) / height_);
    // An 800x600 frame in a 1000x600 window gets the scale min(1.25, 1) = 1, so it stays 800x600
    // and starts at x = 100, with a bar of 100 on each side.
    const int w = static_cast<int>(width_ * s), h = static_cast<int>(height_ * s);
    const int x = (windowWidth - w) / 2, y = (windowHeight - h) / 2;
    glBlitFramebuffer(0, 0, width_, height_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The window's framebuffer stays bound, so drawing into the frame again needs Begin or
    // BindForScene first.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::vector<uint8_t> FrameTarget::ReadPixels() const {
    std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * 4);
    // Reads the resolved picture: with multisampling on, Resolve must have run or the newest scene
    // is not in it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows run bottom first; pictures run top first.
    const size_t stride = static_cast<size_t>(width_) * 4;
    // With three rows, output row 0 is copied from row 2, row 1 from row 1 and row 2 from row 0.
    std::vector<uint8_t> out(rows.size());
    for (int y = 0; y < height_; ++y)
        std::copy_n(rows.data() + (height_ - 1 - y) * stride, stride, out.data() + y * stride);
    return out;
}

} // namespace gloam::render
