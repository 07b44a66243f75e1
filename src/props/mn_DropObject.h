// A dropped prop: spins and bounces audibly on hard contacts, may stop colliding after soft
// ones.
#pragma once

#include "props/PhysicalProp.h"

namespace gloam {

class mn_DropObject : public PhysicalProp {
    GLOAM_COMPONENT(mn_DropObject)
};

} // namespace gloam
