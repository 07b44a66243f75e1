// How dark a scene reads: the light every surface gets with no lamp near, and how thick the
// fog is that swallows what lies far off. Each scene file may set them ("environment"); a scene
// that does not keeps these defaults.
#pragma once

#include "host/Math.h"

namespace gloam {

struct SceneEnvironment {
    Vec3 ambient{0.035f, 0.035f, 0.045f}; // linear colour added to every lit surface
    float fog = 0.035f;                   // density per metre; 0: no fog
};

} // namespace gloam
