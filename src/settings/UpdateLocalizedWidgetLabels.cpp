// The language switcher: the popup list's follow step, the stored language, the refresh.
#include "settings/UpdateLocalizedWidgetLabels.h"

#include "host/Requirements.h"
#include "host/World.h"
#include "kits/talkwork/Localization.h"
#include "kits/talkwork/TalkworkController.h"
#include "kits/widget/WidgetLocalization.h"
#include "kits/widget/WidgetPopupList.h"
#include "settings/LocalizeWidgetLabel.h"

namespace gloam {

namespace {
constexpr const char* kLanguageKey = "Language";
} // namespace

const OpTable& UpdateLocalizedWidgetLabels::Ops() const {
    static const OpTable table{Bind("OnChange", &UpdateLocalizedWidgetLabels::OnChange),
                               Bind("SetLanguage", &UpdateLocalizedWidgetLabels::SetLanguage),
                               Bind("Russian", &UpdateLocalizedWidgetLabels::Russian),
                               Bind("English", &UpdateLocalizedWidgetLabels::English),
                               Bind("UpdateAllLocalizedWidgetLabels",
                                    &UpdateLocalizedWidgetLabels::UpdateAllLocalizedWidgetLabels)};
    return table;
}

void UpdateLocalizedWidgetLabels::Require(Requirements& r) const {
    r.Reported("every entry of its popup list maps to a language code", [&] {
        std::vector<std::string> problems;
        const auto* list = GetComponent<widget::WidgetPopupList>();
        if (!list) return problems;
        for (size_t i = 0; i < list->items.size(); ++i)
            if (!CodeForLanguageName(list->items[i]))
                problems.push_back(r.Who() + ": its popup list's entry '" + list->items[i] +
                                   "' (items[" + std::to_string(i) +
                                   "]) is no language name it knows (Russian, Русский, ru, "
                                   "English, en); picking it changes nothing");
        return problems;
    });
}

std::optional<std::string> UpdateLocalizedWidgetLabels::CodeForLanguageName(std::string_view name) {
    // Exact, case-sensitive, untrimmed, in this order.
    static const std::pair<const char*, const char*> table[] = {
        {"Russian", "ru"}, {"Русский", "ru"}, {"ru", "ru"}, {"English", "en"}, {"en", "en"}};
    for (auto& [languageName, code] : table)
        if (name == languageName) return code;
    return std::nullopt;
}

void UpdateLocalizedWidgetLabels::Start() {
    StartStep(ApplyStoredLanguage());
}

void UpdateLocalizedWidgetLabels::OnEnable() {
    // Talkwork's language lasts across scene loads: show it from the first frame, and follow
    // every later change while enabled.
    ShowLanguageInList(talkwork::CurrentLanguage(world()));
    languageWatch_.Attach(world(),
                          [self = Ref<UpdateLocalizedWidgetLabels>(this)](const std::string& code) {
                              UpdateLocalizedWidgetLabels* c = self.Get();
                              // A pick's own change leaves the list on the entry picked.
                              if (c && !c->followingPick_) c->ShowLanguageInList(code);
                          });
}

void UpdateLocalizedWidgetLabels::OnDisable() {
    languageWatch_.Detach();
}

void UpdateLocalizedWidgetLabels::ShowLanguageInList(const std::string& code) {
    if (code.empty()) return;
    auto* list = GetComponent<widget::WidgetPopupList>();
    if (!list) return;
    for (const std::string& entry : list->items) {
        if (CodeForLanguageName(entry) == code) {
            list->Show(entry);
            return;
        }
    }
}

Step UpdateLocalizedWidgetLabels::ApplyStoredLanguage() {
    if (auto* list = GetComponent<widget::WidgetPopupList>()) {
        // Lasting: the registration stays as long as both objects exist.
        list->AddOnChange([self = Ref<UpdateLocalizedWidgetLabels>(this)] {
            if (UpdateLocalizedWidgetLabels* c = self.Get()) c->OnChange();
        });
    }
    co_await NextFrame{};
    std::string code = world().prefs().GetString(kLanguageKey);
    if (code.empty()) {
        if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this))
            code = kit->displaySettings.localizationSettings.language;
    }
    // The stored text is used as stored, not passed through the name table.
    SetLanguage(code);
}

void UpdateLocalizedWidgetLabels::OnChange() {
    // A pick on an object that is going inactive would not be followed anyway.
    if (gameObject().activeInHierarchy()) StartStep(UpdateTalkworkLocalizationAfterOneFrame());
}

Step UpdateLocalizedWidgetLabels::UpdateTalkworkLocalizationAfterOneFrame() {
    co_await NextFrame{};
    const std::string name = widget::Language(world());
    std::string code;
    if (auto mapped = CodeForLanguageName(name)) {
        code = *mapped;
    } else {
        LogWarning("WARNING!!! I don't know how to translate '" + name +
                   "' into a Talkwork language code!!!");
    }
    LogInfo("<color=cyan>Setting Talkwork Language to: " + code + "</color>");
    // The list keeps showing what was picked, even an entry with no code: showing another
    // would make picking that one next no change at all.
    followingPick_ = true;
    SetLanguage(code);
    followingPick_ = false;
}

void UpdateLocalizedWidgetLabels::SetLanguage(std::string languageCode) {
    if (languageCode.empty()) return;
    if (talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this)) {
        talkwork::LocalizationSettings& loc = kit->displaySettings.localizationSettings;
        loc.useSystemLanguage = false;
        loc.language = languageCode;
    }
    talkwork::SetCurrentLanguage(world(), languageCode);
    world().prefs().SetString(kLanguageKey, languageCode);
    UpdateAllLocalizedWidgetLabels();
}

void UpdateLocalizedWidgetLabels::UpdateAllLocalizedWidgetLabels() {
    for (LocalizeWidgetLabel* localizer : world().FindAll<LocalizeWidgetLabel>())
        localizer->LocalizeText();
}

} // namespace gloam
