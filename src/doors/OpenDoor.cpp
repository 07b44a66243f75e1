// The opening-only scripted door: the leaf's collider is off while it opens.
#include "doors/OpenDoor.h"

#include "doors/DoorLeaf.h"
#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Runs one swing through DoorLeaf::Swing, with the collider off and dclosed ending false. That end
// value is also the guard opendoor reads, so a finished opening blocks later calls, while a scene
// that stores dclosed as false has a door that never responds.
void OpenDoor::Visit(SettingsVisitor& v) {
    v("Door", Door,
      {"the door leaf; its animation component, audio source and first collider are used"});
    v("DoorOpen", DoorOpen, {"the opening motion"});
    v("dclosed", dclosed, {"true while the door is shut"});
    v("openSound", openSound, {"played when the door starts to open"});
}

void OpenDoor::Require(Requirements& r) const {
    r.Reported("Door set to a leaf with a collider, an AudioSource and an Animation; DoorOpen and "
               "openSound set",
               [&] {
                   return DoorLeaf::Problem(*this, Door,
                                            {{"DoorOpen", DoorOpen}, {"openSound", openSound}});
               });
}

const OpTable& OpenDoor::Ops() const {
    static const OpTable table{{Bind("opendoor", &OpenDoor::opendoor)}, &Behaviour::Ops()};
    return table;
}

void OpenDoor::opendoor() {
    // dclosed turns false when the swing ends, not when it starts, so a call made during the
    // opening passes this test too.
    if (dclosed) StartStep(Open());
}

Step OpenDoor::Open() {
    return DoorLeaf::Swing(*this, Door, DoorOpen, "DoorOpen", openSound, "openSound", true, dclosed,
                           false);
}

} // namespace gloam
