// Resumes the saved game: hands the slot's text to the dialogue kit's level manager, which
// loads the recorded scene and restores the state there, or restores it in place without one.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class LoadGameScript : public Behaviour {
    GLOAM_COMPONENT(LoadGameScript)
public:
    std::string savedGameName = "savedgame";
    bool loadOnStart = false;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;

    // Nothing happens while the slot is missing; the slot itself is never changed.
    void LoadGame();
};

} // namespace gloam
