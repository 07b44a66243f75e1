// A scripted door that only opens: `opendoor` opens it while shut and does nothing once open.
#pragma once

#include "host/Object.h"

namespace gloam {

class OpenDoor : public Behaviour {
    GLOAM_COMPONENT(OpenDoor)
public:
    Ref<GameObject> Door;
    const AnimationClip* DoorOpen = nullptr;
    bool dclosed = true; // true while the door is shut
    const AudioClip* openSound = nullptr;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    virtual void opendoor();
    // Makes the opening step; whoever calls it starts it.
    virtual Step Open();
};

} // namespace gloam
