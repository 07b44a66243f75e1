// The doors-and-interaction components, by scene-file type name.
#include "doors/DoorComponents.h"

#include "doors/AnimationDoorScript.h"
#include "doors/OpenCloseDoor.h"
#include "doors/OpenDoor.h"
#include "doors/PickupWeapons.h"
#include "doors/UseActions.h"
#include "host/Registry.h"

namespace gloam {

// Hands the door and interaction component types to the caller's registry, one Add per type, and
// keeps no state of its own.
void RegisterDoorComponents(Registry& r) {
    r.Add<AnimationDoorScript>();
    r.Add<OpenCloseDoor>();
    r.Add<OpenDoor>();
    r.Add<PickupWeapons>();
    r.Add<UseActions>();
}

} // namespace gloam
