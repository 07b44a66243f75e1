// The language switcher as the menu uses it: the stored or configured language at start,
// the popup list followed one frame later through the name table, the two buttons, and the
// refresh of every label.
#include "settings/SettingsScenes.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;

namespace {

struct Menu {
    TestGame g{RegisterSettings};
    explicit Menu(const std::string& configured = "en",
                  std::vector<std::string> items = {"English", "Русский"}) {
        AddDatabase(g);
        AddLexicon(g);
        g.Scene("Menu",
                json::array({LocalizedKit(configured), SwitcherObject(items),
                             LabelObject("NewGame", "NewGame"), LabelObject("Quit", "Quit")}));
        g.TemplateAsset("LateLabel", LabelObject("Late", "Quit"));
    }
    bool Start() {
        if (!g.Start()) return false;
        g.Step(2); // the start step waits one frame
        return true;
    }
    std::string Key() { return g.prefs().GetString("Language"); }
    void Select(const std::string& value) {
        ApplyInput(g, {{"select", {{"object", "/Language"}, {"value", value}}}});
    }
    // The entry the language list shows.
    std::string Shown() { return g.Get<widget::WidgetPopupList>("/Language").value; }
    // Selects the entry and runs the frame that acts on it.
    void Pick(const std::string& value) {
        Select(value);
        g.Step(1);
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (auto& l : g.log().lines)
            out.push_back(std::string(LogLevelName(l.level)) + ": " + l.text);
        return out;
    }
};

TEST(LanguageSwitching, AFirstStartAppliesTheConfiguredLanguageAndStoresIt) {
    Menu m("ru");
    ASSERT_TRUE(m.Start()) << m.g.ProblemText();
    EXPECT_EQ(Language(m.g), "ru");
    EXPECT_EQ(m.Key(), "ru");
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "Новая игра");
    EXPECT_TRUE(m.Lines().empty()) << m.Lines().front();
}

TEST(LanguageSwitching, AFirstStartWithNoConfiguredLanguageChangesAndLogsNothing) {
    Menu m("");
    ASSERT_TRUE(m.Start()) << m.g.ProblemText();
    EXPECT_EQ(Language(m.g), "");
    EXPECT_FALSE(m.g.prefs().HasKey("Language"));
    EXPECT_EQ(m.g.Count("prefs.set"), 0u);
    // The label localised itself when it started and found no language '' in the table.
    const std::string noLanguage =
        "warning: Localized text table 'Menu' does not have a language ''";
    EXPECT_EQ(m.Lines(), (std::vector<std::string>{noLanguage, noLanguage}));
}

TEST(LanguageSwitching, WithoutAPopupListTheStoredLanguageIsStillApplied) {
    TestGame g(RegisterSettings);
    AddDatabase(g);
    AddLexicon(g);
    g.Scene("S",
            json::array({LocalizedKit("en"),
                         {{"name", "Switcher"},
                          {"components", json::array({{{"type", "UpdateLocalizedWidgetLabels"}}})}},
                         LabelObject("NewGame", "NewGame")}));
    g.UsePrefs(SqlitePrefs::OpenInMemory());
    g.prefs().SetString("Language", "ru");
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    EXPECT_EQ(Language(g), "ru");
    EXPECT_EQ(LabelText(g, "/NewGame"), "Новая игра");
    EXPECT_EQ(g.log().lines.size(), 0u);
}

TEST(LanguageSwitching, TheStoredKeyIsUsedAsStoredWithoutTheNameTable) {
    for (const char* stored : {"ru", "Russian"}) {
        Menu m("en");
        m.g.UsePrefs(SqlitePrefs::OpenInMemory());
        m.g.prefs().SetString("Language", stored);
        ASSERT_TRUE(m.Start()) << m.g.ProblemText();
        EXPECT_EQ(Language(m.g), stored);
        EXPECT_EQ(m.Key(), stored);
        EXPECT_EQ(Kit(m.g).displaySettings.localizationSettings.language, stored);
    }
    Menu m("en");
    m.g.UsePrefs(SqlitePrefs::OpenInMemory());
    m.g.prefs().SetString("Language", "Russian");
    ASSERT_TRUE(m.Start());
    EXPECT_TRUE(m.g.log().Contains(
        LogLevel::Warning, "Localized text table 'Menu' does not have a language 'Russian'"));
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "New Game"); // as it was before
}

TEST(LanguageSwitching, ThePopupListIsFollowedOneFrameLaterThroughTheExactNameTable) {
    struct Case {
        const char* name;
        const char* code; // "" : not in the table
    };
    const Case cases[] = {{"Russian", "ru"}, {"Русский", "ru"}, {"ru", "ru"}, {"English", "en"},
                          {"en", "en"},      {"russian", ""},   {"RU", ""},   {" English", ""},
                          {"", ""},          {"Deutsch", ""}};
    for (const Case& c : cases) {
        // Start in the other language so that a mapped pick is a change.
        const std::string from = std::string(c.code) == "en" ? "ru" : "en";
        Menu m(from, {"Start", c.name});
        ASSERT_TRUE(m.Start()) << m.g.ProblemText();
        m.g.log().lines.clear();
        m.Select(c.name);
        EXPECT_EQ(widget::Language(m.g.world()), c.name);
        EXPECT_EQ(m.Key(), from) << "the key only ever holds a code";
        EXPECT_EQ(Language(m.g), from) << "not before the next frame";
        m.g.Step(1);
        std::vector<std::string> expected;
        if (*c.code == 0)
            expected.push_back("warning: WARNING!!! I don't know how to translate '" +
                               std::string(c.name) + "' into a Talkwork language code!!!");
        expected.push_back(
            "info: <color=cyan>Setting Talkwork Language to: " + std::string(c.code) + "</color>");
        EXPECT_EQ(m.Lines(), expected) << c.name;
        if (*c.code) {
            EXPECT_EQ(Language(m.g), c.code);
            EXPECT_EQ(m.Key(), c.code);
            EXPECT_EQ(LabelText(m.g, "/NewGame"),
                      c.code == std::string("ru") ? "Новая игра" : "New Game");
        } else {
            EXPECT_EQ(Language(m.g), from);
            EXPECT_EQ(m.Key(), from); // a name the table can't map is never stored
        }
    }
}

TEST(LanguageSwitching, TheButtonsSetTheCodeAndLeaveTheUiKitsLanguage) {
    Menu m("en");
    ASSERT_TRUE(m.Start());
    // Read when first needed: from the key that the start step wrote.
    const std::string uiLanguage = widget::Language(m.g.world());
    EXPECT_EQ(uiLanguage, "en");
    ApplyInput(m.g, {{"call", {{"object", "/Language"}, {"op", "Russian"}}}});
    EXPECT_EQ(Language(m.g), "ru");
    EXPECT_EQ(m.Key(), "ru");
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "Новая игра");
    EXPECT_EQ(widget::Language(m.g.world()), uiLanguage);
    EXPECT_FALSE(Kit(m.g).displaySettings.localizationSettings.useSystemLanguage);
    ApplyInput(m.g, {{"call", {{"object", "/Language"}, {"op", "English"}}}});
    EXPECT_EQ(Language(m.g), "en");
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "New Game");
    EXPECT_EQ(widget::Language(m.g.world()), uiLanguage);
    // An empty code changes nothing and logs nothing.
    const size_t sets = m.g.Count("prefs.set");
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").SetLanguage("");
    EXPECT_EQ(m.g.Count("prefs.set"), sets);
    EXPECT_EQ(Language(m.g), "en");
}

TEST(LanguageSwitching, ThePopupListShowsTheCurrentLanguageWhateverChangedIt) {
    Menu m("en", {"English", "Русский", "Deutsch"});
    m.g.UsePrefs(SqlitePrefs::OpenInMemory());
    m.g.prefs().SetString("Language", "ru");
    ASSERT_TRUE(m.Start()) << m.g.ProblemText();
    auto lastListed = [&] { return m.g.Events("list", {{"obj", "/Language"}}).back()["value"]; };
    EXPECT_EQ(m.Shown(), "Русский") << "the stored language at start";
    EXPECT_EQ(lastListed(), "Русский");

    // The buttons move the list and leave the UI kit's language and the change events alone.
    const std::string uiLanguage = widget::Language(m.g.world());
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").English();
    EXPECT_EQ(m.Shown(), "English");
    EXPECT_EQ(lastListed(), "English");
    EXPECT_EQ(widget::Language(m.g.world()), uiLanguage);
    m.g.log().lines.clear();
    m.g.Step(1);
    EXPECT_TRUE(m.Lines().empty()) << m.Lines().front();

    // Picking the entry a button left stale used to be no change at all; now it switches.
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").Russian();
    m.Pick("English");
    EXPECT_EQ(Language(m.g), "en");
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "New Game");

    // An entry with no code changes nothing, and the list keeps showing it, so that picking
    // the entry of the language in use next is a change that stores its code.
    m.Pick("Deutsch");
    EXPECT_EQ(Language(m.g), "en");
    EXPECT_EQ(m.Shown(), "Deutsch");
    m.Pick("English");
    EXPECT_EQ(Language(m.g), "en");
    EXPECT_EQ(m.Shown(), "English");
    EXPECT_EQ(m.Key(), "en");

    // A scene load shows the lasting language from the new list's first frame.
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").Russian();
    ApplyInput(m.g, {{"load", "Menu"}});
    m.g.Step(1);
    EXPECT_EQ(m.Shown(), "Русский");
    m.g.Step(1);
    EXPECT_EQ(m.Shown(), "Русский");
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "Новая игра");

    // While its object is inactive the list is left; it catches up when it is active again.
    m.g.Obj("/Language").SetActive(false);
    talkwork::SetCurrentLanguage(m.g.world(), "en");
    EXPECT_EQ(m.Shown(), "Русский");
    m.g.Obj("/Language").SetActive(true);
    EXPECT_EQ(m.Shown(), "English");
}

TEST(LanguageSwitching, AfterAPickTheListKeepsTheEntryPickedAndTheKeyTheLastCode) {
    Menu m("en", {"English", "Russian", "Русский", "russian"});
    m.g.UsePrefs(SqlitePrefs::OpenInMemory());
    ASSERT_TRUE(m.Start()) << m.g.ProblemText();
    // A second entry for the same code stays shown: the list does not jump to the first.
    m.Pick("Русский");
    EXPECT_EQ(Language(m.g), "ru");
    EXPECT_EQ(m.Shown(), "Русский");
    // An entry the table can't map: nothing changes, the list keeps it, the key keeps "ru".
    m.Pick("russian");
    EXPECT_EQ(m.Shown(), "russian");
    EXPECT_EQ(m.Key(), "ru");
    m.Pick("English");
    // Picking "Русский" again after an unmapped pick switches and stores the code.
    m.Pick("russian");
    m.Pick("Русский");
    EXPECT_EQ(Language(m.g), "ru");
    EXPECT_EQ(m.Key(), "ru");
    EXPECT_EQ(LabelText(m.g, "/NewGame"), "Новая игра");
}

TEST(LanguageSwitching, InactiveAndUnstartedLocalizersAreLeftToLocalizeThemselves) {
    Menu m("en");
    ASSERT_TRUE(m.Start());
    EXPECT_EQ(LabelText(m.g, "/Quit"), "Quit");
    m.g.Obj("/Quit").SetActive(false);
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").Russian();
    EXPECT_EQ(LabelText(m.g, "/Quit"), "Quit"); // the old text while inactive
    m.g.Obj("/Quit").SetActive(true);
    EXPECT_EQ(LabelText(m.g, "/Quit"), "Выход");

    // A label made after the change has not started when the next change comes.
    World& w = m.g.world();
    w.scenes().Instantiate(*w.assets().Get<Template>("LateLabel"), Vec3(0), Identity());
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").English();
    EXPECT_EQ(LabelText(m.g, "/Late"), "Quit");
    EXPECT_EQ(LabelText(m.g, "/Quit"), "Quit");
    m.g.Get<UpdateLocalizedWidgetLabels>("/Language").Russian();
    EXPECT_EQ(m.g.Count("label", {{"obj", "/Late"}}), 0u);
    m.g.Step(1);
    EXPECT_EQ(LabelText(m.g, "/Late"), "Выход");
}

} // namespace
