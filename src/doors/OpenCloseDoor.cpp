// The toggling scripted door's steps: the opening turns the leaf's collider off until it ends;
// the closing leaves it on.
#include "doors/OpenCloseDoor.h"

#include "doors/DoorLeaf.h"
#include "host/World.h"

namespace gloam {

void OpenCloseDoor::Visit(SettingsVisitor& v) {
    v("Door", Door);
    v("DoorOpen", DoorOpen);
    v("DoorClose", DoorClose);
    v("openSound", openSound);
    v("closeSound", closeSound);
    v("dclosed", dclosed);
}

const OpTable& OpenCloseDoor::Ops() const {
    static const OpTable table{{Bind("opendoor", &OpenCloseDoor::opendoor)}, &Behaviour::Ops()};
    return table;
}

void OpenCloseDoor::opendoor() {
    StartStep(dclosed ? Open() : Close());
}

Step OpenCloseDoor::Open() {
    return DoorLeaf::Swing(*this, Door, DoorOpen, "DoorOpen", openSound, "openSound", true, dclosed,
                           false);
}

Step OpenCloseDoor::Close() {
    return DoorLeaf::Swing(*this, Door, DoorClose, "DoorClose", closeSound, "closeSound", false,
                           dclosed, true);
}

} // namespace gloam
