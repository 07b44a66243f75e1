// The shooter kit's decal manager: owns the impact marks handed to it, keeps at most a set
// number of them, and fades the oldest surplus out over a set time before removing it.
#pragma once

#include "host/Renderer.h"
#include "host/World.h"

#include <deque>

namespace gloam {

class DecalManager : public Behaviour {
    GLOAM_COMPONENT(DecalManager)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    uint32_t maxDecals = 64; // marks kept at full strength
    float fadeTime = 1;      // seconds of game time a surplus mark takes to fade out

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Update() override;

    // The scene's decal manager, or a new one on the kit's object when the scene has none.
    static DecalManager& Of(World& world);

    // Takes `mark` over: from now on this manager removes it (through the pool it came
    // from, if any). Handing over a mark it already holds makes that mark the newest.
    void Adopt(GameObject& mark);

    size_t count() const { return kept_.size(); }
    size_t fading() const { return fading_.size(); }
    bool Holds(const GameObject& mark) const;

private:
    struct Mark {
        Ref<GameObject> obj;
        Ref<Renderer> renderer;
        Color color;      // the tint it came with, given back when it leaves
        double since = 0; // when the fade began
    };
    void BeginFade(Mark m);
    void Finish(Mark& m);

    std::deque<Mark> kept_;
    std::deque<Mark> fading_;
};

} // namespace gloam
