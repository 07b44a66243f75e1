// Hides (or shows) the dialogue kit's quest-tracker list when its scene starts.
#pragma once

#include "host/Object.h"

namespace gloam {

class DisableQuestTrackerHUD : public Behaviour {
    GLOAM_COMPONENT(DisableQuestTrackerHUD)
public:
    // True: hide the list's container; false: show it.
    bool disableQuestTracker = true;

    void Visit(SettingsVisitor& v) override;
    void Start() override;
};

} // namespace gloam
