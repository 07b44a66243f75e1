// Sits on the canvas conversation UI: each time a response menu opens, fills the dropdown of
// every response button with the values its response's entry lists ("Dropdown Choices"),
// shown in the current language when the entry has "Dropdown Choices <code>" (one text per
// value, e.g. "Dropdown Choices ru"), tells the button's recorder which variable to write
// ("Dropdown Choice Variable") and the values it stores, and hides the dropdowns of responses
// without values.
#pragma once

#include "host/Object.h"
#include "host/Step.h"
#include "kits/talkwork/CanvasDialogueUI.h"

#include <string>
#include <string_view>
#include <vector>

namespace gloam {

class ConversationDropdownHandler : public Behaviour {
    GLOAM_COMPONENT(ConversationDropdownHandler)
public:
    const OpTable& Ops() const override;
    // A CanvasDialogueUI with a response menu on its object: the dropdowns are that menu's.
    void Require(Requirements& r) const override;
    void Awake() override;

    Step OnConversationResponseMenu(Value responses);

    static constexpr const char* kChoicesField = "Dropdown Choices";
    static constexpr const char* kVariableField = "Dropdown Choice Variable";
    // "Dropdown Choices ru": the texts the options show in a language.
    static std::string ShownChoicesField(std::string_view language);
    // The pieces of a choices text, split at every '|' and line feed, empty pieces kept.
    static std::vector<std::string> SplitChoices(std::string_view text);

private:
    Step SetupDropdowns(Value responses);
    std::string UiProblem() const;

    Ref<talkwork::CanvasDialogueUI> dialogueUI;
};

} // namespace gloam
