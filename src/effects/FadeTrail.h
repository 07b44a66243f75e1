// Fades the trail behind its object in, holds it and fades it out once, through the alpha of
// the "_TintColor" of the trail renderer's own material.
#pragma once

#include "host/TrailRenderer.h"
#include "host/World.h"

namespace gloam {

class FadeTrail : public Behaviour {
    GLOAM_COMPONENT(FadeTrail)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    float fadeInTime = 0.1f; // seconds of game time; raised to 0.01 at start when smaller
    float stayTime = 1;      // fully opaque after the fade-in
    float fadeOutTime = 0.7f;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    // The warning of a fade without its trail, or nothing.
    std::string TrailProblem() const;
    void Start() override;
    void Update() override;

private:
    void SetAlpha(float a);

    Ref<TrailRenderer> thisTrail;
    float timeElapsed = 0;
    float timeElapsedLast = 0; // counted inside the fade-out window only
    float percent = 0;
};

} // namespace gloam
