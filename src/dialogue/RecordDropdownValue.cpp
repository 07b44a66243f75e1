// Writing a dropdown's pick into a dialogue variable.
#include "dialogue/RecordDropdownValue.h"

#include "kits/talkwork/TalkworkController.h"

namespace gloam {

const OpTable& RecordDropdownValue::Ops() const {
    static const OpTable table{Bind("OnValueChanged", &RecordDropdownValue::OnValueChanged)};
    return table;
}

void RecordDropdownValue::Start() {
    dropdown = GetComponent<Dropdown>();
    if (Dropdown* d = dropdown.Get())
        listener_ = d->AddListener([this](int value) { OnValueChanged(value); });
}

void RecordDropdownValue::OnDestroy() {
    if (Dropdown* d = dropdown.Get()) d->RemoveListener(listener_);
}

void RecordDropdownValue::OnValueChanged(int) {
    if (dropdownChoiceVariable.empty()) return;
    // The dropdown's own index is read; it equals the event's when the event fires.
    Dropdown* d = dropdown.Get();
    if (!d) return;
    const int index = d->value;
    const std::string stored = index >= 0 && static_cast<size_t>(index) < choiceValues.size()
                                   ? choiceValues[static_cast<size_t>(index)]
                                   : d->SelectedText();
    if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this))
        kit->SetVariable(dropdownChoiceVariable, stored);
}

} // namespace gloam
