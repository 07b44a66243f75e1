// The framebuffer a frame is drawn into, at the screen's size (with a multisampled twin when
// the quality asks for MSAA), resolved for the GUI, shown in a window or read back.
#pragma once

#include <cstdint>
#include <vector>

namespace gloam::render {

class FrameTarget {
public:
    FrameTarget() = default;
    ~FrameTarget();
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;

    // Sizes the target (and its multisampled twin), binds it for drawing and clears it.
    void Begin(int width, int height, int msaaSamples);
    // Binds the target the scene draws into again (after a pass drew elsewhere).
    void BindForScene() const;
    // Resolves multisampling; afterwards the GUI draws on the resolved target.
    void Resolve();
    void BlitToWindow(int windowWidth, int windowHeight) const;
    // Rows top first, RGBA.
    std::vector<uint8_t> ReadPixels() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct Target {
        unsigned fbo = 0, color = 0, depth = 0;
        int samples = 0;
    };
    void Make(Target& t, int samples);
    static void Free(Target& t);

    Target resolved_, multisampled_;
    int width_ = 0, height_ = 0, samples_ = 0;
};

} // namespace gloam::render
