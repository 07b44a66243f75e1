// On request, casts a short ray in front of its object and sends the hit object a
// "SetParameter" message carrying a parameter name and a whole-number damage value.
#pragma once

#include "host/Physics.h"

#include <string>

namespace gloam {

class PlayerController : public Behaviour {
    GLOAM_COMPONENT(PlayerController)
public:
    std::string parameter = "Damage";
    float damageDistance = 2;
    ::gloam::LayerMask mask;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    void SendDamage(int damage);
};

} // namespace gloam
