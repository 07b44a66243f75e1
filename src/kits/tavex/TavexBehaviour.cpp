// Listing the kit's behaviours on an object.
#include "kits/tavex/TavexBehaviour.h"

namespace gloam {

std::vector<TavexBehaviour*> TavexBehaviours(const GameObject& obj) {
    return obj.GetComponents<TavexBehaviour>();
}

} // namespace gloam
