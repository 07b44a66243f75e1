// Keeps Talkwork's language in step with the player's choice: follows the UI kit's popup
// list on the same object (one frame after each change, mapping the UI kit's language name
// to a code), answers the `Russian` and `English` controls, stores the code under the
// preference key "Language", applies it again at the next start, and refreshes every label
// localiser. The popup list is kept showing Talkwork's current language when something else
// changed it (a button, the stored language, a scene load): its entry whose name maps to the
// current code is shown, without touching the UI kit's language. After a pick the list keeps
// the entry picked. The "Language" key only ever holds a code.
#pragma once

#include "host/Object.h"
#include "kits/talkwork/Localization.h"

#include <optional>
#include <string>
#include <string_view>

namespace gloam {

class UpdateLocalizedWidgetLabels : public Behaviour {
    GLOAM_COMPONENT(UpdateLocalizedWidgetLabels)
public:
    const OpTable& Ops() const override;
    // Every entry of its popup list names a language the name table maps.
    void Require(Requirements& r) const override;

    // Starts the start step: registers with the popup list, waits a frame, applies the
    // stored language (or the configured one when none is stored).
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    // Run by the popup list each time its selection changes.
    void OnChange();
    // Does nothing for an empty code; otherwise sets Talkwork's display settings and current
    // language, stores the code and refreshes the labels.
    void SetLanguage(std::string languageCode);
    void Russian() { SetLanguage("ru"); }
    void English() { SetLanguage("en"); }
    // Every label localiser on an active object of the loaded scenes, in the engine's order.
    void UpdateAllLocalizedWidgetLabels();

    // The UI kit's language names and the codes they stand for; nullopt for any other name.
    static std::optional<std::string> CodeForLanguageName(std::string_view name);

private:
    Step ApplyStoredLanguage();
    Step UpdateTalkworkLocalizationAfterOneFrame();
    // Shows the popup list's entry for `code`, when the list has one.
    void ShowLanguageInList(const std::string& code);

    talkwork::LanguageWatch languageWatch_;
    bool followingPick_ = false; // while a pick's code is applied
};

} // namespace gloam
