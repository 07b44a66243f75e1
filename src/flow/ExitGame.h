// A control that quits the application.
#pragma once

#include "host/World.h"

namespace gloam {

class ExitGame : public Behaviour {
    GLOAM_COMPONENT(ExitGame)
public:
    const OpTable& Ops() const override;
    void OnClick();
};

} // namespace gloam
