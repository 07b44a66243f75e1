// Makes the engine's button on its object interactable only while a saved game exists,
// checked each time this component is enabled.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class DisableButtonIfNoSavedGame : public Behaviour {
    GLOAM_COMPONENT(DisableButtonIfNoSavedGame)
public:
    std::string savedGameName = "savedgame";

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void OnEnable() override;
};

} // namespace gloam
