// Frame and game time. Game time is scaled by timeScale and stops while it is 0.
#pragma once

#include <cstdint>

namespace gloam {

struct Time {
    // The time scale runs from 0 (stopped) to this many times real time.
    static constexpr double kMaxTimeScale = 100;
    double time = 0;         // game time of the current frame (of the step, inside fixed steps)
    double deltaTime = 0;    // scaled; fixedDeltaTime inside fixed steps
    double unscaledTime = 0; // real time since the run began
    double unscaledDeltaTime = 0;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;
    double timeScale = 1;
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

} // namespace gloam
