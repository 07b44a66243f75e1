// Label localisers: the field name taken from the authored text once, the four warnings in
// their order of precedence, and the default table taken once and kept.
#include "settings/SettingsScenes.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;

namespace {

// Warnings come back in the order they were logged, counted from the start of the game. Nothing
// here clears the log, so a later call returns the earlier warnings as well.
std::vector<std::string> Warnings(TestGame& g) {
    std::vector<std::string> out;
    for (auto& l : g.log().lines)
        if (l.level == LogLevel::Warning) out.push_back(l.text);
    return out;
}

TEST(LocalizedLabels, ALabelFollowsTheLanguageAndComesBackAfterItsTextIsATranslation) {
    TestGame g(RegisterSettings);
    AddDatabase(g);
    AddLexicon(g);
    g.Scene("S", json::array({LocalizedKit("en"), SwitcherObject(), LabelObject("Title", "NewGame"),
                              LabelObject("Only", "Untranslated")}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    EXPECT_EQ(LabelText(g, "/Title"), "New Game");
    // Reference into the running scene. Its Russian and English calls set the language and have
    // the labels localise again at once, so no frame is stepped before the texts are read.
    auto& switcher = g.Get<UpdateLocalizedWidgetLabels>("/Language");
    switcher.Russian();
    EXPECT_EQ(LabelText(g, "/Title"), "Новая игра");
    EXPECT_EQ(LabelText(g, "/Only"), "Only English"); // the first column stands in
    switcher.English();
    // By now the label has held "Новая игра", which is no field name. English can only come back
    // because the localiser kept "NewGame" from its first pass.
    EXPECT_EQ(LabelText(g, "/Title"), "New Game");
    std::vector<std::string> shown;
    // The exact list also rules out a repeated event for the same text, or one that shows the
    // authored "NewGame".
    for (auto& e : g.Events("label", {{"obj", "/Title"}}))
        shown.push_back(e["text"]);
    EXPECT_EQ(shown, (std::vector<std::string>{"New Game", "Новая игра", "New Game"}));
    EXPECT_TRUE(Warnings(g).empty());

    // Without the fallback the untranslated field shows empty.
    Kit(g).displaySettings.localizationSettings.useDefaultForUndefined = false;
    // The changed setting takes effect when the labels localise again, which this switch from
    // English brings about.
    switcher.Russian();
    EXPECT_EQ(LabelText(g, "/Only"), "");
}

// A label's text reads markup as a subtitle does: a variable shows its value at the time the
// label localises, a style tag leaves its text.
TEST(LocalizedLabels, MarkupInALabelsTextIsResolvedAsInSubtitles) {
    TestGame g(RegisterSettings);
    AddDatabase(g);
    // Replaces the usual Menu table. "Mood" is at once the object, the field and the dialogue
    // variable, but only [var=Mood] reads the variable.
    AddLexicon(g, "Menu", R"({"languages": ["en", "ru"], "fields": [
        {"name": "Mood", "texts": ["You feel [em1][var=Mood][/em1].", "Вы [var=Mood]."]}]})");
    g.Scene("S", json::array({LocalizedKit("en"), SwitcherObject(), LabelObject("Mood", "Mood")}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    // The test has set nothing yet, so "calm" is the variable's starting value, and the em1 tags
    // are gone from the text.
    EXPECT_EQ(LabelText(g, "/Mood"), "You feel calm.");
    Kit(g).store().SetVariable("Mood", talkwork::LuaValue(std::string("uneasy")));
    g.Get<UpdateLocalizedWidgetLabels>("/Language").Russian();
    EXPECT_EQ(LabelText(g, "/Mood"), "Вы uneasy.");
}

// The testers' pseudo language: every label shows its first-language text accented and 40 %
// longer, markup resolved, with no warning, and switching back shows the real texts.
TEST(LocalizedLabels, ThePseudoLanguageShowsEveryLexiconTextAccentedAndLonger) {
    // 40 % of 4 characters is 1.6, which gives two dots. Q and t stay as they are.
    EXPECT_EQ(talkwork::PseudoText("Quit"), "Qüít··");
    EXPECT_EQ(talkwork::PseudoText("Новая игра"), "Новая игра····"); // 10 characters, 4 more
    // Tags are neither accented nor counted: the 2 letters of "Go" give 0.8, so one dot, where all
    // 13 characters would give at least five.
    EXPECT_EQ(talkwork::PseudoText("[em1]Go[/em1]"), "[em1]Gö[/em1]·");
    TestGame g(RegisterSettings);
    AddDatabase(g);
    AddLexicon(g);
    g.Scene("S", json::array({LocalizedKit("en"), SwitcherObject(), LabelObject("Quit", "Quit")}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    auto& switcher = g.Get<UpdateLocalizedWidgetLabels>("/Language");
    // Menu lists only en and ru, so an ordinary language missing from it would log a warning here;
    // the pseudo language must not.
    switcher.SetLanguage(talkwork::kPseudoLanguage);
    EXPECT_EQ(LabelText(g, "/Quit"), "Qüít··");
    EXPECT_TRUE(Warnings(g).empty());
    switcher.Russian();
    EXPECT_EQ(LabelText(g, "/Quit"), "Выход");
}

// The order is label, table, field, language. Most cases carry more than one fault and expect only
// the first of them to be reported.
TEST(LocalizedLabels, TheFourWarningsComeInTheirOrderOfPrecedence) {
    struct Case {
        const char* what;
        json kit;   // the kit's object, or null for none
        json label; // the localised object
        // Empty when the case should localise without a warning; the loop then checks the shown
        // text instead.
        std::string warning;
    };
    // Names a table of its own, so with the unlisted language "xx" the missing label still has to
    // win over a language fault.
    const json noLabel = {{"name", "Bare"},
                          {"components", json::array({{{"type", "LocalizeWidgetLabel"},
                                                       {"localizedTextTable", "Menu"}}})}};
    const json noLabelNoTable = {{"name", "Bare"},
                                 {"components", json::array({{{"type", "LocalizeWidgetLabel"}}})}};
    const Case cases[] = {
        {"no label hides the rest", nullptr, noLabelNoTable,
         "LocalizeWidgetLabel did not find a WidgetLabel on SceneObject Bare"},
        {"no label, with a table", LocalizedKit("xx"), noLabel,
         "LocalizeWidgetLabel did not find a WidgetLabel on SceneObject Bare"},
        {"no table hides a missing field", LocalizedKit("en", ""),
         LabelObject("Title", "NoSuchField"),
         "Assign a Lexicon to LocalizeWidgetLabel on SceneObject Title"},
        {"no kit and no table", nullptr, LabelObject("Title", "NewGame"),
         "Assign a Lexicon to LocalizeWidgetLabel on SceneObject Title"},
        {"a missing field hides a missing language", LocalizedKit("xx"),
         LabelObject("Title", "NoSuchField"),
         "Localized text table 'Menu' does not have a field: NoSuchField"},
        {"field names are case-sensitive", LocalizedKit("en"), LabelObject("Title", "newgame"),
         "Localized text table 'Menu' does not have a field: newgame"},
        {"an unlisted language", LocalizedKit("de"), LabelObject("Title", "NewGame"),
         "Localized text table 'Menu' does not have a language 'de'"},
        {"an assigned table wins over the default", LocalizedKit("ru", "Other"),
         LabelObject("Title", "NewGame", {{"localizedTextTable", "Menu"}}), ""},
    };
    for (const Case& c : cases) {
        TestGame g(RegisterSettings);
        AddDatabase(g);
        AddLexicon(g);
        // Has no fields and no Russian. If the kit's default won over the assigned table, the last
        // case would warn instead of showing "Новая игра".
        AddLexicon(g, "Other", R"({"languages": ["en"], "fields": []})");
        json objects = json::array({c.label});
        // A null kit leaves the object out of the scene altogether, so there is no default table
        // to fall back on.
        if (!c.kit.is_null()) objects.push_back(c.kit);
        g.Scene("S", objects);
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step(1);
        if (c.warning.empty()) {
            // The streamed message is evaluated only when the expectation fails, that is when
            // there is a warning for front() to return.
            EXPECT_TRUE(Warnings(g).empty()) << c.what << ": " << Warnings(g).front();
            EXPECT_EQ(LabelText(g, "/Title"), "Новая игра") << c.what;
            continue;
        }
        // Compares the whole list, so a second warning for the hidden fault would fail the case
        // too.
        EXPECT_EQ(Warnings(g), std::vector<std::string>{c.warning}) << c.what;
        GameObject& obj = g.Obj(c.label["name"].get<std::string>());
        // The "Bare" objects have no label to compare. For the others the label is the first
        // component, and a failed localisation must leave its authored text in place.
        if (auto* label = obj.GetComponent<widget::WidgetLabel>()) {
            EXPECT_EQ(label->text(), c.label["components"][0]["text"]) << c.what << ": unchanged";
        }
        // Every enable tries again, with the same outcome.
        obj.SetActive(false);
        obj.SetActive(true);
        // The log still holds the first warning, so two means exactly one more from the new
        // enable.
        EXPECT_EQ(Warnings(g).size(), 2u) << c.what;
    }
}

// An empty text does not count as a field name already taken: the lookup fails with an empty name,
// and the next pass reads the label again.
TEST(LocalizedLabels, AnEmptyAuthoredTextIsTakenAgainAtTheNextLocalization) {
    TestGame g(RegisterSettings);
    AddDatabase(g);
    AddLexicon(g);
    g.Scene("S", json::array({LocalizedKit("en"), LabelObject("Title", "")}));
    ASSERT_TRUE(g.Start());
    g.Step(1);
    EXPECT_EQ(Warnings(g),
              std::vector<std::string>{"Localized text table 'Menu' does not have a field: "});
    g.Get<widget::WidgetLabel>("/Title").SetText("Quit");
    g.Get<LocalizeWidgetLabel>("/Title").LocalizeText();
    // The field name and its English text are both "Quit", so this alone does not prove a lookup;
    // the Russian text below does.
    EXPECT_EQ(LabelText(g, "/Title"), "Quit");
    talkwork::SetCurrentLanguage(g.world(), "ru");
    g.Get<LocalizeWidgetLabel>("/Title").LocalizeText();
    EXPECT_EQ(LabelText(g, "/Title"), "Выход");
}

TEST(LocalizedLabels, AnEmptyCurrentLanguageIsFoundOnlyInATableThatListsIt) {
    TestGame g(RegisterSettings);
    AddDatabase(g);
    AddLexicon(g);
    // The empty language is listed second on purpose: its own column would give "B", the first
    // column gives "A".
    AddLexicon(
        g, "Blank",
        R"({"languages": ["en", ""], "fields": [{"name": "NewGame", "texts": ["A", "B"]}]})");
    g.Scene("S", json::array({LocalizedKit(""), LabelObject("Title", "NewGame"),
                              LabelObject("Other", "NewGame", {{"localizedTextTable", "Blank"}})}));
    ASSERT_TRUE(g.Start());
    g.Step(1);
    // Only the label on the default Menu table warns; the one on Blank finds '' among its
    // languages.
    EXPECT_EQ(Warnings(g),
              std::vector<std::string>{"Localized text table 'Menu' does not have a language ''"});
    // An empty language reads the first column.
    EXPECT_EQ(LabelText(g, "/Other"), "A");
}

TEST(LocalizedLabels, TheDefaultTableIsTakenOnceAndKept) {
    TestGame g(RegisterSettings);
    AddDatabase(g);
    AddLexicon(g);
    // Has the same field with other texts, so a localiser that took the default again would show
    // "Y" without any warning.
    AddLexicon(
        g, "Other",
        R"({"languages": ["en", "ru"], "fields": [{"name": "NewGame", "texts": ["X", "Y"]}]})");
    g.Scene("S",
            json::array({LocalizedKit("en"), SwitcherObject(), LabelObject("Title", "NewGame")}));
    ASSERT_TRUE(g.Start());
    g.Step(2);
    EXPECT_EQ(LabelText(g, "/Title"), "New Game");
    Kit(g).displaySettings.localizationSettings.textTable =
        g.world().assets().Find("Other", AssetKind::Lexicon);
    g.Get<UpdateLocalizedWidgetLabels>("/Language").Russian();
    EXPECT_EQ(LabelText(g, "/Title"), "Новая игра");
    // The scene gave this localiser no table; the first pass stored the default in its own field,
    // which later passes use.
    EXPECT_EQ(g.Get<LocalizeWidgetLabel>("/Title").localizedTextTable->name, "Menu");
}

} // namespace

namespace {

// The serving controller outlives scene loads; the scene it arrives in may name a different
// text table, or none. Its labels read the table their own scene set up, whatever came before.
TEST(LocalizedLabels, LabelsReadTheirOwnSceneTableWhateverSceneTheKitCameFrom) {
    struct Case {
        const char* what;
        std::string firstTable; // the table of the scene the kit starts in ("" none)
        std::string menuTable;  // the table the menu's own kit names ("" none)
        std::string shown;      // the menu's title label afterwards
    };
    const Case cases[] = {
        {"a kit without a table meets the menu's", "", "Menu", "New Game"},
        {"a kit with another table meets the menu's", "Other", "Menu", "New Game"},
        {"a menu that names none keeps the kit's", "Menu", "", "New Game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame g(RegisterSettings);
        AddDatabase(g);
        AddLexicon(g);
        // Lacks "NewGame", so in the second case a table carried over from the first scene would
        // give a missing-field warning instead of the title.
        AddLexicon(
            g, "Other",
            R"({"languages": ["en", "ru"], "fields": [{"name": "Hello", "texts": ["Hi", "Привет"]}]})");
        // Start() without a name begins with the first scene added, so Parlour has to be written
        // before Menu.
        g.Scene("Parlour", json::array({LocalizedKit("en", c.firstTable)}));
        g.Scene("Menu",
                json::array({LocalizedKit("en", c.menuTable), LabelObject("Title", "NewGame")}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step(2);
        // Only the Menu scene has a "/Title" object. If the load were not finished after the
        // frames below, LabelText would throw.
        g.world().scenes().LoadSceneAsync("Menu");
        g.Step(3);
        EXPECT_EQ(LabelText(g, "/Title"), c.shown);
        EXPECT_TRUE(Warnings(g).empty()) << Warnings(g).front();
    }
}

} // namespace
