// Makes the light on its object flicker for ever: on at a random intensity for a random
// time, off for a random time, and again.
#pragma once

#include "host/World.h"

namespace gloam {

class LightFlicker : public Behaviour {
    GLOAM_COMPONENT(LightFlicker)
public:
    float minFlickerSpeed = 0.01f; // shortest on or off interval, seconds of game time
    float maxFlickerSpeed = 0.1f;  // longest on or off interval
    float minLightIntensity = 0;   // lowest intensity when switched on
    float maxLightIntensity = 1;   // highest intensity when switched on

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    // The warning of a flicker without its light, or nothing.
    std::string LightProblem() const;
    void Start() override;

private:
    // The flicker itself; runs until the object is deactivated or destroyed.
    Step Flicker();
};

} // namespace gloam
