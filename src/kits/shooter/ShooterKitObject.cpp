// The shooter kit's own root object.
#include "kits/shooter/ShooterKitObject.h"

#include "host/World.h"

namespace gloam {

GameObject& ShooterKitObject(World& world) {
    if (GameObject* o = world.Find("/ShooterKit")) return *o;
    return world.CreateObject("ShooterKit");
}

} // namespace gloam
