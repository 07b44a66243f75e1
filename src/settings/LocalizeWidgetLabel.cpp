// Label localisation from Talkwork's text tables, with its four warnings in order.
#include "settings/LocalizeWidgetLabel.h"

#include "host/Requirements.h"
#include "host/World.h"
#include "kits/talkwork/FormattedText.h"
#include "kits/talkwork/Localization.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

// Replaces a label's text with its translation. Start and OnEnable both lead to LocalizeText,
// which settles the label, field name and table once, checks them in a fixed order with one
// warning at the first failure, and only then looks up the text, resolves its markup and sets the
// label.
void LocalizeWidgetLabel::Visit(SettingsVisitor& v) {
    v.Describe({"the text table read; none: Talkwork's display settings' textTable"});
    v.AssetField("localizedTextTable", localizedTextTable, AssetKind::Lexicon);
}

const OpTable& LocalizeWidgetLabel::Ops() const {
    static const OpTable table{Bind("LocalizeText", &LocalizeWidgetLabel::LocalizeText)};
    return table;
}

void LocalizeWidgetLabel::Start() {
    // Must be set before the call, since LocalizeText returns at once without it.
    started = true;
    LocalizeText();
}

void LocalizeWidgetLabel::OnEnable() {
    LocalizeText();
}

std::string LocalizeWidgetLabel::LabelProblem() const {
    return "LocalizeWidgetLabel did not find a WidgetLabel on SceneObject " + gameObject().name();
}

void LocalizeWidgetLabel::Require(Requirements& r) const {
    // Uses the same message as the warning at run time, so both reports read alike; an empty
    // string means no problem.
    r.Reported("a WidgetLabel on its object", [&] {
        return GetComponent<widget::WidgetLabel>() ? std::string() : LabelProblem();
    });
}

void LocalizeWidgetLabel::LocalizeText() {
    if (!started) return;
    if (!uiLabel) uiLabel = GetComponent<widget::WidgetLabel>();
    widget::WidgetLabel* label = uiLabel.Get();
    // Taken before the first SetText, while the label still shows its authored text. A label
    // reading "Greeting" keeps that as its key even after it shows a translation. While the name
    // is empty, the next call tries again.
    if (fieldName.empty()) fieldName = label ? label->text() : std::string();
    if (!localizedTextTable) {
        // Only fills an unset table; without a controller it stays null and the warning below
        // follows.
        if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Find(world()))
            localizedTextTable = kit->displaySettings.localizationSettings.textTable;
    }
    const std::string& objectName = gameObject().name();
    if (!label) {
        LogWarning(LabelProblem());
        return;
    }
    if (!localizedTextTable) {
        LogWarning("Assign a Lexicon to LocalizeWidgetLabel on SceneObject " + objectName);
        return;
    }
    // A table whose file did not load (logged by the kit) has no fields.
    const talkwork::Lexicon* table = talkwork::GetLexicon(world(), localizedTextTable);
    const std::string& tableName = localizedTextTable->name;
    if (!table || !table->HasField(fieldName)) {
        LogWarning("Localized text table '" + tableName + "' does not have a field: " + fieldName);
        return;
    }
    // Checked apart from the field, so a missing language gets its own warning and the label keeps
    // its present text.
    if (!HasCurrentLanguage()) {
        LogWarning("Localized text table '" + tableName + "' does not have a language '" +
                   talkwork::CurrentLanguage(world()) + "'");
        return;
    }
    std::string text = talkwork::GetText(world(), *table, fieldName);
    // Markup reads as in a subtitle: [var=Name] shows the variable, [em1] its style's text.
    if (text.find('[') != std::string::npos) {
        talkwork::TalkworkController* kit = talkwork::TalkworkController::Find(world());
        text = talkwork::ParseFormattedText(text,
                                            kit ? std::span<const talkwork::EmphasisSetting>(
                                                      kit->conversations().emphasisSettings)
                                                : std::span<const talkwork::EmphasisSetting>(),
                                            kit ? &kit->store() : nullptr)
                   .text;
    }
    label->SetText(std::move(text));
}

// Looks the table up again and compares language codes exactly; a table that did not load has
// none.
bool LocalizeWidgetLabel::HasCurrentLanguage() {
    const talkwork::Lexicon* table = talkwork::GetLexicon(world(), localizedTextTable);
    if (!table) return false;
    // Every table answers in the testers' pseudo language.
    if (talkwork::CurrentLanguage(world()) == talkwork::kPseudoLanguage) return true;
    for (const std::string& language : table->languages())
        if (language == talkwork::CurrentLanguage(world())) return true;
    return false;
}

} // namespace gloam
