// Keeps an object's active state in the saved game.
#pragma once

#include "kits/talkwork/PersistentComponent.h"

namespace gloam::talkwork {

class PersistentActiveData : public PersistentComponent {
    GLOAM_COMPONENT(PersistentActiveData)
public:
    Ref<GameObject> target; // none: this component's own object

    void Visit(SettingsVisitor& v) override;

protected:
    const char* RecordKind() const override { return "active"; }
    void Record(VariableStore& store) override;
    void Apply(VariableStore& store) override;

private:
    GameObject& Target() const;
};

} // namespace gloam::talkwork
