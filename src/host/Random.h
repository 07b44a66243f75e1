// The one shared uniform generator. Float ranges include both ends, whole-number ranges
// exclude the upper end, Value() lies in [0, 1], Rotation() is uniform over all rotations.
#pragma once

#include "host/Math.h"

#include <cstdint>
#include <random>

namespace gloam {

class Random {
public:
    explicit Random(uint64_t seed = 0x5EEDu) { Seed(seed); }
    void Seed(uint64_t seed) { engine_.seed(seed); }

    float Value(); // [0, 1], both ends included
    float Range(float lo, float hi);
    int Range(int lo, int hi); // lo included, hi excluded; lo when hi <= lo
    Quat Rotation();
    Vec3 OnUnitSphere();
    Vec3 InsideUnitSphere();

private:
    std::mt19937_64 engine_;
};

} // namespace gloam
