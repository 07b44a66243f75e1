// A control that returns to the menu: a click loads newSceneName unless it is empty. The
// dialogue kit's state stays as it is.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class BackToMainMenu : public Behaviour {
    GLOAM_COMPONENT(BackToMainMenu)
public:
    SceneName newSceneName;

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

private:
    // Reached only through the click message.
    void OnClick();
};

} // namespace gloam
