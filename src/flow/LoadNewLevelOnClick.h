// A control that changes scene: each click starts a wait of loadDelay seconds of game time,
// then loads newSceneName unless it is empty.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class LoadNewLevelOnClick : public Behaviour {
    GLOAM_COMPONENT(LoadNewLevelOnClick)
public:
    SceneName newSceneName;
    float loadDelay = 0;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    // Every click starts its own wait; two clicks start two loads.
    void OnClick();

private:
    Step Whatever();
};

} // namespace gloam
