// The opening-only scripted door: the leaf's collider is off while it opens.
#include "doors/OpenDoor.h"

#include "doors/DoorLeaf.h"
#include "host/World.h"

namespace gloam {

void OpenDoor::Visit(SettingsVisitor& v) {
    v("Door", Door,
      {"the door leaf; its animation component, audio source and first collider are used"});
    v("DoorOpen", DoorOpen, {"the opening motion"});
    v("dclosed", dclosed, {"true while the door is shut"});
    v("openSound", openSound, {"played when the door starts to open"});
}

const OpTable& OpenDoor::Ops() const {
    static const OpTable table{{Bind("opendoor", &OpenDoor::opendoor)}, &Behaviour::Ops()};
    return table;
}

void OpenDoor::opendoor() {
    if (dclosed) StartStep(Open());
}

Step OpenDoor::Open() {
    return DoorLeaf::Swing(*this, Door, DoorOpen, "DoorOpen", openSound, "openSound", true, dclosed,
                           false);
}

} // namespace gloam
