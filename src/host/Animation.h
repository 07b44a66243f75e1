// Legacy animation: named clips of keyframed local positions and rotations, sampled every
// frame in game time. CrossFade blends to a clip over a fade time and stops the others.
#pragma once

#include "host/Object.h"

#include <string_view>
#include <vector>

namespace gloam {

class Animation : public Behaviour {
    GLOAM_COMPONENT(Animation)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    const AnimationClip* clip = nullptr; // the default clip
    std::vector<const AnimationClip*> clips;
    bool playAutomatically = true;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;
    void Update() override;

    const AnimationClip* GetClip(std::string_view name) const;
    // Starts a clip at full weight at once; false when the component holds no such clip.
    bool Play(std::string_view name);
    bool Play();
    void CrossFade(std::string_view name, float fadeLength = 0.3f);
    void Stop();
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;
    // Samples the current pose without advancing time.
    void Sample();

private:
    struct State {
        const AnimationClip* clip = nullptr;
        double time = 0;
        float weight = 0;
        float target = 0;
        float fadeRate = 0; // weight change per second
        bool playing = false;
    };
    State* StateOf(std::string_view name);
    void Advance(double dt);
    std::vector<State> states_;
};

} // namespace gloam
