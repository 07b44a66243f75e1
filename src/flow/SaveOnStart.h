// Saves the game automatically: one second of game time after its scene starts, the dialogue
// kit's save text goes into the saved-game slot.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class SaveOnStart : public Behaviour {
    GLOAM_COMPONENT(SaveOnStart)
public:
    std::string savedGameName = "savedgame";

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;

    // Stores the current save text in the slot at once, replacing what was there.
    void SaveNow();

private:
    Step SaveAfterOneSecond();
};

} // namespace gloam
