// The one shared uniform generator. Float ranges include both ends, whole-number ranges
// exclude the upper end, Value() lies in [0, 1], Rotation() is uniform over all rotations.
#pragma once

#include "host/Math.h"

#include <cstdint>
#include <memory>

namespace gloam {

class Random {
public:
    explicit Random(uint64_t seed = 0x5EEDu);
    ~Random();
    Random(const Random& other); // the same state: it draws what the other will draw next
    Random& operator=(const Random& other);
    void Seed(uint64_t seed);

    float Value(); // [0, 1], both ends included
    float Range(float lo, float hi);
    int Range(int lo, int hi); // lo included, hi excluded; lo when hi <= lo
    Quat Rotation();
    Vec3 OnUnitSphere();
    Vec3 InsideUnitSphere();

private:
    // A 64-bit Mersenne twister, kept out of this header: <random> is large, and every
    // component sees this one.
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace gloam
