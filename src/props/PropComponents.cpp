// Physical-prop components by scene-file type name.
#include "props/PropComponents.h"

#include "host/Registry.h"
#include "props/mn_DropObject.h"
#include "props/mn_FallingObject.h"

namespace gloam {

void RegisterPropComponents(Registry& r) {
    r.Add<mn_DropObject>();
    r.Add<mn_FallingObject>();
}

} // namespace gloam
