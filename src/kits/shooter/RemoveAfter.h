// Takes its object out of the scene a set time after each enabling, through the pool it came
// from when it came from one: for short-lived effects spawned by bullets.
#pragma once

#include "host/World.h"
#include "kits/shooter/ShooterTimer.h"

namespace gloam {

class RemoveAfter : public Behaviour {
    GLOAM_COMPONENT(RemoveAfter)
public:
    float seconds = 2; // game time

    void Visit(SettingsVisitor& v) override {
        v("seconds", seconds, {"time after each enabling before the object is removed", "s"});
    }
    void Require(Requirements& r) const override;
    void OnEnable() override;

private:
    uint64_t enables_ = 0; // a removal scheduled before the latest enabling is stale
    Ref<ShooterTimer> timer_;
};

} // namespace gloam
