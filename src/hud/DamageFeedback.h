// What the player feels of a hurt: a red flash over the screen that fades, and a short shake
// of the camera, each time the player's health drops. Traces "hud.damage" {"amount", "health"}.
#pragma once

#include "host/World.h"

namespace gloam {

class DamageFeedback : public Behaviour {
    GLOAM_COMPONENT(DamageFeedback)
    static constexpr FramePass kPasses = FramePass::Update | FramePass::OnGUI;

public:
    Color flashColor{0.8f, 0, 0, 0.45f}; // at the moment of the hurt; fades to nothing
    float flashSeconds = 0.5f;
    float shakeSeconds = 0.25f;
    float shakeAmplitude = 0.04f; // metres the camera moves at most

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Update() override;
    void OnGUI() override;
    void OnDisable() override;

    // The flash's opacity now, 0 when none shows.
    float flashAlpha() const;

private:
    void EndShake();

    float lastHealth_ = -1; // below 0: not read yet
    double hurtAt_ = -1;    // game time of the last hurt; below 0: none
    Ref<Transform> shaken_;
    Vec3 rest_{0}; // the shaken camera's local position before the shake
};

} // namespace gloam
