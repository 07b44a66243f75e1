// Tells the dialogue kit, when its scene starts, which object's conversation UI to use.
#pragma once

#include "host/Object.h"

namespace gloam {

class ConnectDialogueUI : public Behaviour {
    GLOAM_COMPONENT(ConnectDialogueUI)
public:
    Ref<GameObject> dialogueUI;

    void Visit(SettingsVisitor& v) override;
    void Start() override;
};

} // namespace gloam
