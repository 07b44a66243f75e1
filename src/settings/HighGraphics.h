// The highest graphics button: a click ("OnClick" from the UI kit) sets the engine to quality
// level 5 (Fantastic) and stores 1 under "qualitysettings".
#pragma once

#include "host/Object.h"

namespace gloam {

class HighGraphics : public Behaviour {
    GLOAM_COMPONENT(HighGraphics)
public:
    static constexpr int kEngineLevel = 5;
    static constexpr int kStoredChoice = 1;

    const OpTable& Ops() const override;
    void Require(Requirements& r) const override;
    void OnClick();
};

} // namespace gloam
