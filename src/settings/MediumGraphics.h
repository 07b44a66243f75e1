// The middle graphics button: a click ("OnClick" from the UI kit) sets the engine to quality
// level 3 (Good) and stores 2 under "qualitysettings".
#pragma once

#include "host/Object.h"

namespace gloam {

class MediumGraphics : public Behaviour {
    GLOAM_COMPONENT(MediumGraphics)
public:
    static constexpr int kEngineLevel = 3;
    static constexpr int kStoredChoice = 2;

    const OpTable& Ops() const override;
    void Require(Requirements& r) const override;
    void OnClick();
};

} // namespace gloam
