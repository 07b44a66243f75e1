// A minimal health counter: each damage amount it receives is subtracted, without bounds.
#pragma once

#include "host/World.h"

namespace gloam {

class HealthController : public Behaviour {
    GLOAM_COMPONENT(HealthController)
public:
    float health = 20;

    void Visit(SettingsVisitor& v) override {
        v("health", health, {"hit points, lowered by each damage message's amount"});
    }
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    // The damage message's amount form; there is no record form.
    void Damage(float amount) { health = health - amount; }
};

} // namespace gloam
