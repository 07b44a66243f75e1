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
    auto leaf = DoorLeaf::Find(*this, Door, {{"DoorOpen", DoorOpen}, {"openSound", openSound}});
    if (!leaf) co_return;
    leaf->collider->SetEnabled(false);
    leaf->audio->clip = openSound;
    leaf->audio->PlayOneShot(openSound, 1);
    leaf->animation->clip = DoorOpen;
    leaf->animation->Play();
    co_await WaitSeconds{DoorOpen->length};
    dclosed = false;
    if (Collider* c = leaf->collider.Get()) c->SetEnabled(true);
}

Step OpenCloseDoor::Close() {
    auto leaf = DoorLeaf::Find(*this, Door, {{"DoorClose", DoorClose}, {"closeSound", closeSound}});
    if (!leaf) co_return;
    leaf->audio->clip = closeSound;
    leaf->audio->PlayOneShot(closeSound, 1);
    leaf->animation->clip = DoorClose;
    leaf->animation->Play();
    co_await WaitSeconds{DoorClose->length};
    dclosed = true;
}

} // namespace gloam
