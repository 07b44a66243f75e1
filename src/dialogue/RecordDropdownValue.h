// Sits on the dropdown of a response button: when the player changes the selection, the
// selected option's stored value (its text when it has none) goes into the dialogue variable
// the button's response names.
#pragma once

#include "host/Dropdown.h"

#include <string>
#include <vector>

namespace gloam {

class RecordDropdownValue : public Behaviour {
    GLOAM_COMPONENT(RecordDropdownValue)
public:
    // The variable that receives the pick; empty (none) until ConversationDropdownHandler
    // sets it.
    std::string dropdownChoiceVariable;
    // What each option stores, in option order, whatever language its text is shown in; set
    // by ConversationDropdownHandler. An option past its end stores its text.
    std::vector<std::string> choiceValues;

    const OpTable& Ops() const override;
    void Start() override;
    void OnDestroy() override;
    void OnValueChanged(int value);

private:
    Ref<Dropdown> dropdown;
    Dropdown::ListenerId listener_ = 0;
};

} // namespace gloam
