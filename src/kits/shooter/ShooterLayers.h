// The shooter kit's numbering of layers, the two masks its bullets cast through, and the
// time scale adjusted for the physics step length that its pushes are computed with.
#pragma once

#include "host/Math.h"
#include "host/Time.h"

#include <cstdint>

namespace gloam {

constexpr uint32_t LayerBit(int layer) {
    return uint32_t{1} << layer;
}

struct ShooterLayers {
    static constexpr int IgnoreRaycast = 2;
    static constexpr int Water = 4;
    static constexpr int IgnoreBullets = 24;
    static constexpr int Pickups = 26;
    static constexpr int Triggers = 27;
    static constexpr int Debris = 29;
    static constexpr int LocalPlayer = 30;

    // Every layer but those that ignore rays, water, objects bullets ignore, pickups,
    // triggers, debris and the local player.
    static constexpr LayerMask BulletMask{
        ~(LayerBit(IgnoreRaycast) | LayerBit(Water) | LayerBit(IgnoreBullets) | LayerBit(Pickups) |
          LayerBit(Triggers) | LayerBit(Debris) | LayerBit(LocalPlayer))};
    // The bullet mask with the local player's layer added back.
    static constexpr LayerMask BulletAndPlayerMask{BulletMask.value | LayerBit(LocalPlayer)};
};

// 1 / (timeScale x (0.02 / fixedDeltaTime)): how far the game runs from the kit's reference
// of full speed at 50 physics steps a second. Infinite while time stands still.
inline double AdjustedTimeScale(const Time& t) {
    return 1.0 / (t.timeScale * (0.02 / t.fixedDeltaTime));
}

} // namespace gloam
