// The death screen's way out: loadDelay seconds of game time after it first starts, loads
// newSceneName.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class LoadLevelDead : public Behaviour {
    GLOAM_COMPONENT(LoadLevelDead)
public:
    SceneName newSceneName;
    float loadDelay = 0;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;

private:
    Step Whatever();
};

} // namespace gloam
