// Time spent in each pass of the drawn frames, for --stats. With stats on, each pass waits
// for the driver to finish its work, so the figures are the passes' own (and the frame a
// little slower than without).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace gloam::render {

class FrameStats {
public:
    // Starts timing a frame's passes.
    void BeginFrame();
    // Ends the pass running since the last mark (or BeginFrame) as `pass`.
    void Mark(const char* pass);
    void EndFrame();
    int frames() const { return frames_; }
    // "frame 21.4 ms (gather 0.3, shadows 1.2, ...)": the mean of each pass over the frames.
    std::string Summary() const;
    // The last frame's passes alone.
    std::string LastFrame() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Pass {
        std::string name;
        double total = 0, last = 0; // milliseconds
    };
    Clock::time_point mark_{}, frameStart_{};
    std::vector<Pass> passes_;
    double frameTotal_ = 0, frameLast_ = 0;
    int frames_ = 0;
};

} // namespace gloam::render
