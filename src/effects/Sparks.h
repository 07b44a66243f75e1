// Removes its object a fixed time of game time after the component was created: for
// short-lived effect objects such as a burst of sparks.
#pragma once

#include "host/World.h"

namespace gloam {

class Sparks : public Behaviour {
    GLOAM_COMPONENT(Sparks)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    float LifeTime = 5.1f; // seconds of game time

    void Visit(SettingsVisitor& v) override {
        v("LifeTime", LifeTime, {"age at which the effect object is removed", "s"});
    }
    void Update() override;

private:
    float RespawnTime = 0; // the object's age, counted while the component runs
};

} // namespace gloam
