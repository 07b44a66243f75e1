// A falling prop: the same behaviour as a dropped one, with its bounce sound as an operation
// of its own.
#pragma once

#include "props/PhysicalProp.h"

namespace gloam {

class mn_FallingObject : public PhysicalProp {
    GLOAM_COMPONENT(mn_FallingObject)
protected:
    void BounceSound() override { AudioCollision(); }

private:
    void AudioCollision();
};

} // namespace gloam
