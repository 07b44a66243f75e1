// Scene pieces for the settings tests: a text table in English and Russian, the dialogue
// kit's object with its localisation settings, labels with localisers, and the menu's
// language switcher with its popup list.
#pragma once

#include "kits/talkwork/KitScenes.h"
#include "kits/talkwork/Lexicon.h"
#include "kits/talkwork/Localization.h"
#include "kits/widget/WidgetLabel.h"
#include "kits/widget/WidgetLocalization.h"
#include "kits/widget/WidgetPopupList.h"
#include "settings/LocalizeWidgetLabel.h"
#include "settings/SettingsComponents.h"
#include "settings/UpdateLocalizedWidgetLabels.h"

namespace gloam::test {

inline void RegisterSettings(Registry& r) {
    RegisterKits(r);
    RegisterSettingsComponents(r);
}

inline const char* const kMenuLexicon = R"({
  "languages": ["en", "ru"],
  "fields": [
    {"name": "NewGame", "texts": ["New Game", "Новая игра"]},
    {"name": "Quit", "texts": ["Quit", "Выход"]},
    {"name": "Untranslated", "texts": ["Only English"]}
  ]
})";

// Writes the table as game.json lexicon `name`.
inline TestGame& AddLexicon(TestGame& g, const std::string& name = "Menu",
                            const std::string& text = kMenuLexicon) {
    return g.LexiconAsset(name, text);
}

// The kit's object with a configured language and (unless empty) a default text table.
inline json LocalizedKit(const std::string& language = "en",
                         const std::string& textTable = "Menu") {
    json kit = KitObject();
    json loc = {{"language", language}};
    if (!textTable.empty()) loc["textTable"] = textTable;
    kit["components"][0]["displaySettings"] = {{"localizationSettings", loc}};
    return kit;
}

// A label whose authored text names a field, with its localiser.
inline json LabelObject(const std::string& name, const std::string& text,
                        const json& localizer = json::object()) {
    json loc = localizer;
    loc["type"] = "LocalizeWidgetLabel";
    return {{"name", name},
            {"components", json::array({{{"type", "WidgetLabel"}, {"text", text}}, loc})}};
}

// The language switcher with a language popup list on its object.
inline json SwitcherObject(std::vector<std::string> items = {"English", "Русский"}) {
    return {{"name", "Language"},
            {"components", json::array({{{"type", "WidgetPopupList"},
                                         {"items", items},
                                         {"value", items.front()},
                                         {"isLanguageSelection", true}},
                                        {{"type", "UpdateLocalizedWidgetLabels"}}})}};
}

inline std::string LabelText(TestGame& g, const std::string& path) {
    return g.Get<widget::WidgetLabel>(path).text();
}

inline std::string Language(TestGame& g) {
    return talkwork::CurrentLanguage(g.world());
}

} // namespace gloam::test
