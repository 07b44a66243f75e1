// A scripted door that toggles between shut and open whenever `opendoor` is called; it drives a
// separate leaf object and has no busy guard, so overlapping calls overlap their steps.
#pragma once

#include "host/Object.h"

namespace gloam {

class OpenCloseDoor : public Behaviour {
    GLOAM_COMPONENT(OpenCloseDoor)
public:
    Ref<GameObject> Door;
    const AnimationClip* DoorOpen = nullptr;
    const AnimationClip* DoorClose = nullptr;
    const AudioClip* openSound = nullptr;
    const AudioClip* closeSound = nullptr;
    bool dclosed = true; // true while the door is shut; a scene may start it open

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    // Opens a shut door, closes an open one.
    virtual void opendoor();
    // Make the steps; they are started by whoever calls them.
    virtual Step Open();
    virtual Step Close();
};

} // namespace gloam
