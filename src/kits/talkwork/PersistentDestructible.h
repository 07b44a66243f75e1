// Remembers in the saved game that its object was destroyed during play, and removes the
// object again when such a save is applied.
#pragma once

#include "kits/talkwork/PersistentComponent.h"

namespace gloam::talkwork {

class PersistentDestructible : public PersistentComponent {
    GLOAM_COMPONENT(PersistentDestructible)
public:
    void OnDestroy() override;

protected:
    const char* RecordKind() const override { return "destroyed"; }
    void Record(VariableStore& store) override;
    void Apply(VariableStore& store) override;
};

} // namespace gloam::talkwork
