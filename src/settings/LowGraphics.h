// The lowest graphics button: a click ("OnClick" from the UI kit) sets the engine to quality
// level 1 (Fast) and stores 3 under "qualitysettings".
#pragma once

#include "host/Object.h"

namespace gloam {

class LowGraphics : public Behaviour {
    GLOAM_COMPONENT(LowGraphics)
public:
    static constexpr int kEngineLevel = 1;
    static constexpr int kStoredChoice = 3;

    const OpTable& Ops() const override;
    void Require(Requirements& r) const override;
    void OnClick();
};

} // namespace gloam
