// Stages taking a weapon: shows the held weapon, hides the one lying there, and removes both
// 0.4 seconds of game time later. Started by name from the scene.
#pragma once

#include "host/Object.h"

namespace gloam {

class PickupWeapons : public Behaviour {
    GLOAM_COMPONENT(PickupWeapons)
public:
    Ref<GameObject> weapon;  // hidden at once, removed after the wait
    Ref<GameObject> weapon1; // shown at once, removed after the wait

    static constexpr double kHoldSeconds = 0.4;

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

    virtual Step PickupWeapon();
    void Require(Requirements& r) const override;
    // The warning a pickup without both weapon objects gives, or nothing.
    std::string WeaponsProblem() const;
};

} // namespace gloam
