// Restores only the dialogue variables from the slot into the running scene, one frame after
// the scene starts, when loadOnStart is on.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class LoadSavedData : public Behaviour {
    GLOAM_COMPONENT(LoadSavedData)
public:
    std::string savedGameName = "savedgame";
    bool loadOnStart = false;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;

    // Runs the slot's text in the variable store: no reset before, no persistent components
    // after. Nothing happens while the slot is missing.
    void LoadData();

private:
    Step LoadAfterOneFrame();
};

} // namespace gloam
