// A torch on the player's camera: the spot light on its object, switched on and off by the
// flashlight button (F, or its on-screen button) or the Toggle operation. Whether it is on is a
// record of the saved game, so a continued game finds it as it was left.
#pragma once

#include "kits/talkwork/PersistentComponent.h"

namespace gloam {

class Flashlight : public talkwork::PersistentComponent {
    GLOAM_COMPONENT(Flashlight)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    Flashlight() { variableName = "Flashlight"; }

    ButtonName button = "Flashlight";
    bool startOn = false; // when no saved record says otherwise

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;
    void Update() override;

    void Toggle() { SetOn(!on_); }
    void SetOn(bool on);
    bool on() const { return on_; }

protected:
    const char* RecordKind() const override { return "flashlight"; }
    void Record(talkwork::VariableStore& store) override;
    void Apply(talkwork::VariableStore& store) override;

private:
    std::string LightProblem() const;

    bool on_ = false;
};

} // namespace gloam
