// Pass timing: the driver's work finished at each mark, wall time between marks.
#include "render/FrameStats.h"

#include <cstdio>
#include <epoxy/gl.h>

namespace gloam::render {

void FrameStats::BeginFrame() {
    // Waits for work queued before the frame, which would otherwise be charged to the first pass.
    glFinish();
    frameStart_ = mark_ = Clock::now();
}

void FrameStats::Mark(const char* pass) {
    // OpenGL calls may return before their work is done; without this wait a pass's cost would
    // land in a later one.
    glFinish();
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark_).count();
    mark_ = now;
    for (Pass& p : passes_)
        if (p.name == pass) {
            p.total += ms;
            p.last = ms;
            return;
        }
    // A new name goes to the end, so the summaries list passes in the order they were first
    // marked.
    passes_.push_back({pass, ms, ms});
}

void FrameStats::EndFrame() {
    // This does not wait for the driver, so the work is covered only up to a Mark made just before
    // it.
    frameLast_ = std::chrono::duration<double, std::milli>(Clock::now() - frameStart_).count();
    frameTotal_ += frameLast_;
    ++frames_;
}

namespace {

std::string Format(double frame, const std::vector<std::pair<std::string, double>>& passes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "frame %.2f ms (", frame);
    std::string out = buf;
    for (size_t i = 0; i < passes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%s %.2f", i ? ", " : "", passes[i].first.c_str(),
                      passes[i].second);
        out += buf;
    }
    return out + ")";
}

} // namespace

std::string FrameStats::Summary() const {
    // Before the first frame ends the divisor is 1, which avoids dividing by zero. A pass marked
    // in one frame of four, at 8 ms, shows as 2.00.
    const double n = frames_ > 0 ? frames_ : 1;
    std::vector<std::pair<std::string, double>> mean;
    for (const Pass& p : passes_)
        mean.emplace_back(p.name, p.total / n);
    return Format(frameTotal_ / n, mean);
}

std::string FrameStats::LastFrame() const {
    std::vector<std::pair<std::string, double>> last;
    for (const Pass& p : passes_)
        last.emplace_back(p.name, p.last);
    return Format(frameLast_, last);
}

} // namespace gloam::render
