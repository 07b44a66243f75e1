// Sits on the dropdown of a response button: when the player changes the selection, the
// selected option's text goes into the dialogue variable the button's response names.
#pragma once

#include "host/Dropdown.h"

#include <string>

namespace gloam {

class RecordDropdownValue : public Behaviour {
    GLOAM_COMPONENT(RecordDropdownValue)
public:
    // The variable that receives the pick; empty (none) until ConversationDropdownHandler
    // sets it.
    std::string dropdownChoiceVariable;

    const OpTable& Ops() const override;
    void Start() override;
    void OnDestroy() override;
    void OnValueChanged(int value);

private:
    Ref<Dropdown> dropdown;
    Dropdown::ListenerId listener_ = 0;
};

} // namespace gloam
