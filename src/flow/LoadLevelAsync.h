// A scene that passes straight on: loads newSceneName as soon as it first starts.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class LoadLevelAsync : public Behaviour {
    GLOAM_COMPONENT(LoadLevelAsync)
public:
    SceneName newSceneName;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;
};

} // namespace gloam
