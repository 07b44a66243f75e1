// Sets, when its scene starts, whether conversation lines wait for the continue button.
#pragma once

#include "host/Object.h"

namespace gloam {

class ContinueButtonSetting : public Behaviour {
    GLOAM_COMPONENT(ContinueButtonSetting)
public:
    // True: every line waits for the continue button (always); false: none does (never).
    bool useContinueButtonThisLevel = true;

    void Visit(SettingsVisitor& v) override;
    void Start() override;
};

} // namespace gloam
