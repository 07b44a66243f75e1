// A control that opens a link with the platform's handler for it.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class OpenURL : public Behaviour {
    GLOAM_COMPONENT(OpenURL)
public:
    std::string openURL; // set only by the scene

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;
    void OnClick();
};

} // namespace gloam
