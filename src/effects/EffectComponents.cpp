// Ambient-effect components by scene-file type name.
#include "effects/EffectComponents.h"

#include "effects/FadeTrail.h"
#include "effects/Flashlight.h"
#include "effects/LightFlicker.h"
#include "effects/Move.h"
#include "effects/Rotate.h"
#include "effects/Sparks.h"
#include "host/Registry.h"

namespace gloam {

// Passes the ambient-effect component types to the caller's registry, one Add per type, and does
// nothing else with the registry.
void RegisterEffectComponents(Registry& r) {
    r.Add<LightFlicker>();
    r.Add<Sparks>();
    r.Add<FadeTrail>();
    r.Add<Move>();
    r.Add<Rotate>();
    r.Add<Flashlight>();
}

} // namespace gloam
