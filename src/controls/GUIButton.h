// Turns the screen picture on its object into a named virtual button of the touch-input
// layer, held while a finger (or the mouse) holds the picture.
#pragma once

#include "controls/AbstractButton.h"
#include "host/World.h"

namespace gloam {

class GUIButton : public Behaviour {
    GLOAM_COMPONENT(GUIButton)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    ButtonName buttonName = "Fire1";
    bool pairedWithInputManager = false; // also press the engine's button of the same name

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // The warning of a button without its picture, or nothing.
    std::string PictureProblem() const;
    std::unique_ptr<AbstractButton> m_Button;
};

} // namespace gloam
