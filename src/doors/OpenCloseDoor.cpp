// The toggling scripted door's steps: the opening turns the leaf's collider off until it ends;
// the closing leaves it on.
#include "doors/OpenCloseDoor.h"

#include "doors/DoorLeaf.h"
#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Both swings go through DoorLeaf::Swing and differ in the clip, the sound, the collider flag and
// the value left in dclosed. opendoor picks one by reading dclosed, which is passed by reference
// and changes when a swing ends. Until then a further call picks the same direction: during an
// opening dclosed is still true, so another opening starts.
void OpenCloseDoor::Visit(SettingsVisitor& v) {
    v("Door", Door,
      {"the door leaf; its animation component, audio source and first collider are used"});
    v("DoorOpen", DoorOpen, {"the opening motion"});
    v("DoorClose", DoorClose, {"the closing motion"});
    v("openSound", openSound, {"played when the door starts to open"});
    v("closeSound", closeSound, {"played when the door starts to close"});
    v("dclosed", dclosed, {"true while the door is shut"});
}

void OpenCloseDoor::Require(Requirements& r) const {
    // Worked out once, and only while checking, because both requirements below need it: the
    // closing parts are examined only when this text is empty, so a missing Door is reported once,
    // not twice.
    const std::string opening =
        r.checking()
            ? DoorLeaf::Problem(*this, Door, {{"DoorOpen", DoorOpen}, {"openSound", openSound}})
            : std::string();
    r.Reported("Door set to a leaf with a collider, an AudioSource and an Animation; DoorOpen and "
               "openSound set",
               [&] { return opening; });
    r.Reported("DoorClose and closeSound set", [&] {
        return opening.empty()
                   ? DoorLeaf::Problem(*this, Door,
                                       {{"DoorClose", DoorClose}, {"closeSound", closeSound}})
                   : std::string();
    });
}

const OpTable& OpenCloseDoor::Ops() const {
    static const OpTable table{{Bind("opendoor", &OpenCloseDoor::opendoor)}, &Behaviour::Ops()};
    return table;
}

void OpenCloseDoor::opendoor() {
    // Calling Open or Close only makes the step; StartStep sets it going on this component.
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
