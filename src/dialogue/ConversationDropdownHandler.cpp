// Filling the dropdowns of a response menu from the responses' entries.
#include "dialogue/ConversationDropdownHandler.h"

#include "dialogue/RecordDropdownValue.h"
#include "host/Dropdown.h"
#include "host/Requirements.h"
#include "kits/talkwork/FormattedText.h"
#include "kits/talkwork/Localization.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

using namespace talkwork;

const OpTable& ConversationDropdownHandler::Ops() const {
    static const OpTable table{Bind("OnConversationResponseMenu",
                                    &ConversationDropdownHandler::OnConversationResponseMenu)};
    return table;
}

// Looks the component up itself instead of using the reference kept by Awake, so Require can call
// it before Awake has run. An empty result means nothing is missing.
std::string ConversationDropdownHandler::UiProblem() const {
    const auto* ui = GetComponent<CanvasDialogueUI>();
    const std::string who = "ConversationDropdownHandler on " + gameObject().Path();
    if (!ui)
        return who +
               " has no CanvasDialogueUI on its object, so every dropdown stays empty; put it "
               "on the object of the CanvasDialogueUI whose response menu has the dropdowns";
    if (!ui->dialogue.responseMenu)
        return who + ": its CanvasDialogueUI has no dialogue.responseMenu, so no dropdown is "
                     "filled; set it to an object with a CanvasResponseMenu";
    return {};
}

void ConversationDropdownHandler::Require(Requirements& r) const {
    r.Reported("a CanvasDialogueUI with a response menu on its object",
               [&] { return UiProblem(); });
}

void ConversationDropdownHandler::Awake() {
    dialogueUI = GetComponent<CanvasDialogueUI>();
}

Step ConversationDropdownHandler::OnConversationResponseMenu(Value responses) {
    return SetupDropdowns(std::move(responses));
}

std::string ConversationDropdownHandler::ShownChoicesField(std::string_view language) {
    return std::string(kChoicesField) + " " + std::string(language);
}

// Starts with one piece, so n separators always give n + 1 pieces: "a|b|" becomes "a", "b" and "",
// and an empty text gives a single empty piece.
std::vector<std::string> ConversationDropdownHandler::SplitChoices(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == '|' || c == '\n')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// Takes the value by copy because the coroutine goes on a frame after its caller has returned; a
// reference could dangle by then.
Step ConversationDropdownHandler::SetupDropdowns(Value responses) {
    // The menu's buttons are made in the frame it opens; their parts start in the next.
    co_await NextFrame{};
    // Kit and UI are fetched after the wait, since either may have gone during that frame.
    TalkworkController* kit = TalkworkController::Require(*this);
    CanvasDialogueUI* ui = dialogueUI.Get();
    if (!kit) co_return;
    if (!ui || !ui->dialogue.responseMenu) {
        LogWarning(UiProblem());
        co_return;
    }
    CanvasResponseMenu& menu = *ui->dialogue.responseMenu;
    const std::vector<Response> list = ResponsesFromValue(responses, kit->conversations());
    for (size_t i = 0; i < list.size(); ++i) {
        // Responses and buttons are paired by index, so responses beyond the last button are left
        // out. An empty button slot is skipped without shifting the pairs after it.
        if (i >= menu.instantiatedButtons.size()) break;
        GameObject* button = menu.instantiatedButtons[i].Get();
        if (!button) continue;
        Dropdown* dropdown = button->GetComponentInChildren<Dropdown>();
        RecordDropdownValue* recorder =
            dropdown ? dropdown->GetComponent<RecordDropdownValue>() : nullptr;
        const DialogueEntry* entry = list[i].destinationEntry;
        const std::optional<std::string> choices =
            entry ? entry->FieldValue(kChoicesField) : std::nullopt;
        // Parsing comes before splitting, so a '|' or line feed in the parsed result also
        // separates options.
        auto parsed = [&](const std::string& raw) {
            return ParseFormattedText(raw, kit->conversations().emphasisSettings, &kit->store())
                .text;
        };
        const std::string values = parsed(choices.value_or(""));
        // A response with no entry, no choices field or a text that parses to nothing ends up here
        // alike. Past this point entry is not null, because only an entry can supply values.
        if (values.empty()) {
            if (dropdown) dropdown->gameObject().SetActive(false);
            continue;
        }
        if (!dropdown) continue;
        // The options show the current language's texts when the entry has as many of them;
        // what they store stays the language-neutral values, which conditions compare.
        std::vector<std::string> stored = SplitChoices(values);
        std::vector<std::string> shown = stored;
        // The counts must match because a pick is stored by its index. With values "yes|no", texts
        // "oui|non" are shown, while "oui|non|peut-être" gives 3 pieces against 2 and the options
        // stay "yes" and "no".
        if (const auto texts = entry->FieldValue(ShownChoicesField(CurrentLanguage(world())))) {
            std::vector<std::string> pieces = SplitChoices(parsed(*texts));
            if (pieces.size() == stored.size()) shown = std::move(pieces);
        }
        // Options left from before would push the new ones to higher indexes, out of step with
        // choiceValues.
        dropdown->ClearOptions();
        for (std::string& piece : shown)
            dropdown->AddOption(std::move(piece));
        if (recorder) {
            // Without a variable field the name becomes empty, and the recorder then ignores every
            // pick. Otherwise option 1 of "oui|non" writes choiceValues[1], which is "no".
            recorder->dropdownChoiceVariable = entry->FieldValue(kVariableField).value_or("");
            recorder->choiceValues = std::move(stored);
        }
    }
}

} // namespace gloam
