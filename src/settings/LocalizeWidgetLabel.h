// Shows a UI kit label in the current language: the label's authored text names a field of
// a Talkwork text table; the localiser remembers that name the first time it runs and from
// then on sets the label to the field's text in Talkwork's current language. It runs when
// first started, whenever it is enabled again, and when the language switcher refreshes all
// labels.
#pragma once

#include "host/Object.h"
#include "kits/widget/WidgetLabel.h"

#include <string>

namespace gloam {

class LocalizeWidgetLabel : public Behaviour {
    GLOAM_COMPONENT(LocalizeWidgetLabel)
public:
    // A game.json lexicon; none: the first localisation takes Talkwork's default text table
    // (its display settings' localisation text table) and keeps it.
    const Asset* localizedTextTable = nullptr;

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

    void Start() override;
    // The engine enables a component before its first start, so the first enable does nothing.
    void OnEnable() override;

    // Sets the label from the table in the current language; does nothing before the first
    // start. Every problem is a warning that leaves the label as it was.
    void LocalizeText();
    void Require(Requirements& r) const override;

private:
    std::string LabelProblem() const;
    bool HasCurrentLanguage();

    Ref<widget::WidgetLabel> uiLabel;
    std::string fieldName; // never replaced once taken: the label later holds a translation
    bool started = false;
};

} // namespace gloam
