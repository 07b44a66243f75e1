// Spins its object at constant angular speeds about the world's or its own axes.
#pragma once

#include "host/World.h"

namespace gloam {

class Rotate : public Behaviour {
    GLOAM_COMPONENT(Rotate)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    Vec3 rotationSpeed{0};      // degrees per second of game time about x, y and z
    Space space = Space::World; // World (0) or Self (1)

    void Visit(SettingsVisitor& v) override;
    void Update() override;
};

} // namespace gloam
