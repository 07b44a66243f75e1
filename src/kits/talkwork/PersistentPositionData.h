// Keeps its object's world position (and rotation) in the saved game.
#pragma once

#include "kits/talkwork/PersistentComponent.h"

namespace gloam::talkwork {

class PersistentPositionData : public PersistentComponent {
    GLOAM_COMPONENT(PersistentPositionData)
public:
    bool recordRotation = true; // when off, applying leaves the rotation as it is

    void Visit(SettingsVisitor& v) override;

protected:
    const char* RecordKind() const override { return "position"; }
    void Record(VariableStore& store) override;
    void Apply(VariableStore& store) override;
};

} // namespace gloam::talkwork
