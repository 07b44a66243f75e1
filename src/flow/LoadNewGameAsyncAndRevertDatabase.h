// Starts a new game when it first starts: the player-state bridge skips its next copy, the
// dialogue kit reverts to its default database, and the game's first scene loads.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class LoadNewGameAsyncAndRevertDatabase : public Behaviour {
    GLOAM_COMPONENT(LoadNewGameAsyncAndRevertDatabase)
public:
    SceneName newSceneName;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;
};

} // namespace gloam
