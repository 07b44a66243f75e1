// The falling prop's bounce sound.
#include "props/mn_FallingObject.h"

namespace gloam {

void mn_FallingObject::AudioCollision() {
    PhysicalProp::BounceSound();
}

} // namespace gloam
