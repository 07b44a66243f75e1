// The opening-only scripted door: the leaf's collider is off while it opens.
#include "doors/OpenDoor.h"

#include "doors/DoorLeaf.h"
#include "host/World.h"

namespace gloam {

void OpenDoor::Visit(SettingsVisitor& v) {
    v("Door", Door);
    v("DoorOpen", DoorOpen);
    v("dclosed", dclosed);
    v("openSound", openSound);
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
