// Tavex components by scene-file type name.
#include "kits/tavex/TavexComponents.h"

#include "host/Registry.h"
#include "kits/tavex/TavexMachine.h"

namespace gloam {

void RegisterTavexComponents(Registry& r) {
    r.Add<TavexMachine>();
}

} // namespace gloam
