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

} // namespace gloam
