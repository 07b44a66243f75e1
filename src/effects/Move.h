// Moves its object at a constant velocity along the object's own axes.
#pragma once

#include "host/World.h"

namespace gloam {

class Move : public Behaviour {
    GLOAM_COMPONENT(Move)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    Vec3 speed{0}; // scene units per second of game time, own axes

    void Visit(SettingsVisitor& v) override {
        v("speed", speed, {"velocity along the object's own axes", "m/s"});
    }
    void Update() override;
};

} // namespace gloam
