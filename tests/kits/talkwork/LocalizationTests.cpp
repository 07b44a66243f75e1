// Talkwork's text tables and current language: the lookup rule, the file form, and the
// language as a scene sees it (set from the display settings, traced, watched, kept across
// loads).
#include "kits/talkwork/KitScenes.h"
#include "kits/talkwork/Lexicon.h"
#include "kits/talkwork/Localization.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;
using gloam::talkwork::Lexicon;

namespace {

// Builds the table that these tests share, with deliberate gaps: a full row, a row with one empty
// and one missing text, and a row with none. The Lexicon tests query it directly; LanguageGame
// writes it to a file so that the same gaps can be seen through a running game.
Lexicon Table() {
    Lexicon lex;
    lex.name = "Menu";
    lex.SetLanguages({"en", "ru", "de"});
    // Texts go by position: the one at index 1 belongs to the language at index 1, "ru".
    lex.AddField({"Play", {"Play", "Играть", "Spielen"}});
    lex.AddField({"Quit", {"Quit", ""}}); // empty in ru, missing in de
    // Not even the first language has a text here, so falling back has nothing to find and the
    // answer stays empty.
    lex.AddField({"Blank", {}});
    return lex;
}

TEST(Lexicon, TextsComeFromTheLanguagesColumnAndFallBackToTheFirstOnlyWhenAskedTo) {
    const Lexicon lex = Table();
    struct Case {
        const char* field;
        const char* language;
        // Allows falling back to the first language when the asked one gives no text.
        bool useDefault;
        const char* text;
    };
    // An empty text, a missing text and an unlisted language are treated alike: "Quit" in "de"
    // gives "Quit" with the fallback and "" without it. An empty language differs, as it reads the
    // first column even when the fallback is off. Codes are case-sensitive, so "RU" is unlisted.
    const Case cases[] = {
        {"Play", "ru", true, "Играть"}, {"Play", "de", false, "Spielen"},
        {"Play", "", false, "Play"},                                  // empty: the first column
        {"Quit", "ru", true, "Quit"},                                 // empty text
        {"Quit", "ru", false, ""},      {"Quit", "de", true, "Quit"}, // missing text
        {"Quit", "de", false, ""},      {"Play", "fr", true, "Play"}, // unlisted language
        {"Play", "RU", false, ""},      {"Blank", "en", true, ""},
        {"play", "en", true, ""}, // field names are case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(lex.GetText(c.field, c.language, c.useDefault), c.text)
            << c.field << " in '" << c.language << "'";
    EXPECT_TRUE(lex.HasField("Quit"));
    EXPECT_FALSE(lex.HasField("quit"));
    EXPECT_FALSE(lex.HasField(""));
    EXPECT_EQ(lex.LanguageIndex("de"), 2);
    // The empty code has no index of its own, although GetText answers it from the first column.
    EXPECT_EQ(lex.LanguageIndex(""), -1);
}

TEST(Lexicon, TheFileFormReadsBackEqualAndBrokenFilesNameWhatIsWrong) {
    Lexicon lex = Table();
    // Quotes, a newline, a backslash and non-ASCII letters are what the writer has to escape or
    // carry through unchanged.
    lex.AddField({"Quote", {"say \"hi\", then\nleave", "скажи \\ «привет»"}});
    const std::string text = talkwork::LexiconToText(lex);
    auto back = talkwork::ParseLexicon(text, "lexicons/menu.json");
    ASSERT_TRUE(back) << back.problems.front().Text();
    // Writing the parsed table again compares all its fields at once, gaps included.
    EXPECT_EQ(talkwork::LexiconToText(*back.lexicon), text);
    EXPECT_EQ(back.lexicon->languages(), lex.languages());
    // Checks the value itself, since equal files alone would not show that the escapes were
    // undone.
    EXPECT_EQ(back.lexicon->GetText("Quote", "en", false), "say \"hi\", then\nleave");

    // Each pair is a file text and a fragment that must appear among its problems; the full
    // messages may say more.
    const std::pair<const char*, const char*> broken[] = {
        {"[1]", "lexicons/x.json: expected {\"languages\""},
        {"{\"languages\": []}", "/languages: expected a list of one or more"},
        {"{\"languages\": [\"en\", \"en\"]}", "/languages/1: language 'en' is listed twice"},
        {"{\"languages\": [\"en\"], \"fields\": [{\"name\": \"A\", \"texts\": [\"a\", \"b\"]}]}",
         "/fields/0/texts: 2 texts for 1 languages"},
        {"{\"languages\": [\"en\"], \"fields\": [{\"name\": \"A\"}, {\"name\": \"A\"}]}",
         "/fields/1/name: field 'A' is defined twice"},
        {"{\"languages\": [\"en\"], \"fields\": [{\"name\": \"\"}]}", "/fields/0/name: expected"},
        {"{\"languages\": [\"en\"], \"colour\": 1}", "/colour: unknown key 'colour'"},
        {"{\"languages\": [\"en\"], \"fields\": [{\"name\": \"A\", \"texts\": [1]}]}",
         "/fields/0/texts/0: expected a text"},
        {"{\"languages\": [\"en\"", "not valid JSON"},
    };
    for (auto& [file, problem] : broken) {
        auto r = talkwork::ParseLexicon(file, "lexicons/x.json");
        ASSERT_FALSE(r) << file;
        // The problems are joined because the expected one need not come first.
        std::string all;
        for (auto& p : r.problems)
            all += p.Text() + "\n";
        EXPECT_NE(all.find(problem), std::string::npos) << file << "\n" << all;
    }
}

// A game ready to start: scene A carries the kit, scene B is empty, and two lexicons are declared,
// one good and one broken. Starting is left to the test.
struct LanguageGame {
    TestGame g{RegisterKits};
    explicit LanguageGame(json localization = {{"language", "en"}}) {
        AddDatabase(g);
        g.WriteText("lexicons/menu.json", talkwork::LexiconToText(Table()));
        g.Asset("lexicons", "Menu", "lexicons/menu.json");
        g.Asset("lexicons", "Broken", "lexicons/broken.json");
        // Valid JSON with a wrong value, so the problem lies in the lexicon's content and not in
        // its syntax.
        g.WriteText("lexicons/broken.json", "{\"languages\": 3}");
        json kit = KitObject();
        // Index 0 is the TalkworkController in KitObject's component list; reordering that list
        // would put the settings on another component.
        kit["components"][0]["displaySettings"] = {{"localizationSettings", localization}};
        g.Scene("A", json::array({kit}));
        // Has no kit of its own, so whatever still serves the game after loading B came over from
        // A.
        g.Scene("B", json::array());
    }
};

TEST(TalkworkLanguage, TheServingControllerSetsItFromItsDisplaySettingsAndItOutlivesLoads) {
    LanguageGame lg(json{{"language", "ru"}, {"textTable", "Menu"}});
    ASSERT_TRUE(lg.g.Start()) << lg.g.ProblemText();
    World& w = lg.g.world();
    EXPECT_EQ(talkwork::CurrentLanguage(w), "ru");
    EXPECT_EQ(lg.g.Count("talkwork.language", {{"language", "ru"}}), 1u);

    // Declared before the watch, whose callback refers to it, so it is destroyed after the watch.
    std::vector<std::string> seen;
    talkwork::LanguageWatch watch;
    watch.Attach(w, [&](const std::string& code) { seen.push_back(code); });
    talkwork::SetCurrentLanguage(w, "en");
    talkwork::SetCurrentLanguage(w, "en"); // no change: not traced, not told
    talkwork::SetCurrentLanguage(w, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"en", ""}));
    // One each for "ru" at the start, "en" and the empty language; the repeated "en" adds none.
    EXPECT_EQ(lg.g.Count("talkwork.language"), 3u);
    watch.Detach();
    // Tells nobody after Detach, and puts the language back to "ru" for the checks after the load.
    talkwork::SetCurrentLanguage(w, "ru");
    EXPECT_EQ(seen.size(), 2u);

    w.scenes().LoadSceneAsync("B");
    lg.g.Step(2);
    EXPECT_EQ(talkwork::CurrentLanguage(w), "ru");
    // Kit() throws when no controller serves the game, so this line also shows that the controller
    // outlived scene A.
    const Lexicon* menu =
        talkwork::GetLexicon(w, Kit(lg.g).displaySettings.localizationSettings.textTable);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name, "Menu");
    EXPECT_EQ(talkwork::GetText(w, *menu, "Play"), "Играть");
    // The Russian text is empty, so the first language answers while the default setting allows
    // it.
    EXPECT_EQ(talkwork::GetText(w, *menu, "Quit"), "Quit");
    // Takes effect at the next lookup, with no reload.
    Kit(lg.g).displaySettings.localizationSettings.useDefaultForUndefined = false;
    EXPECT_EQ(talkwork::GetText(w, *menu, "Quit"), "");
}

TEST(TalkworkLanguage, AnEmptyConfigurationLeavesItEmptyAndABrokenTableIsReportedOnce) {
    LanguageGame lg(json{{"language", ""}});
    // The game starts although a declared lexicon is broken; the error comes when the table is
    // asked for.
    ASSERT_TRUE(lg.g.Start()) << lg.g.ProblemText();
    World& w = lg.g.world();
    EXPECT_EQ(talkwork::CurrentLanguage(w), "");
    // Setting an empty language over an empty one is no change, so nothing is traced.
    EXPECT_EQ(lg.g.Count("talkwork.language"), 0u);
    const Asset* broken = w.assets().Find("Broken", AssetKind::Lexicon);
    EXPECT_EQ(talkwork::GetLexicon(w, broken), nullptr);
    // The second request fails like the first but must not log again, which the count below
    // checks.
    EXPECT_EQ(talkwork::GetLexicon(w, broken), nullptr);
    EXPECT_EQ(lg.g.log().CountOf(LogLevel::Error,
                                 "Talkwork: lexicon 'Broken' did not load; run gloam check"),
              1);
    // The detailed problem is logged too, with file and pointer, next to the general message.
    EXPECT_TRUE(lg.g.log().Contains(
        LogLevel::Error,
        "Talkwork: lexicons/broken.json: /languages: expected a list of one or more language "
        "codes such as \"en\""));
    EXPECT_EQ(talkwork::GetLexicon(w, nullptr), nullptr);
}

TEST(TalkworkLanguage, TheSystemLanguageIsTheLocalesLanguagePart) {
    const char* saved[3];
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Copies of the values, because a pointer from getenv may no longer be valid once the
    // environment changes. After the loop, saved only tells whether a variable was set.
    std::string keep[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        if (saved[i]) keep[i] = saved[i];
        unsetenv(names[i]);
    }
    // The language ends at "_" or "."; the "C" and "POSIX" locales name no language and give "en".
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU.UTF-8", "ru"}, {"de", "de"}, {"C", "en"}, {"POSIX", "en"}, {"C.UTF-8", "en"}};
    for (auto& [locale, code] : cases) {
        setenv("LANG", locale, 1);
        EXPECT_EQ(talkwork::SystemLanguage(), code) << locale;
    }
    // LANG still holds "C.UTF-8" from the last case, so "fr" shows that LC_ALL takes precedence.
    setenv("LC_ALL", "fr_FR", 1);
    EXPECT_EQ(talkwork::SystemLanguage(), "fr");
    unsetenv("LC_ALL");
    unsetenv("LANG");
    EXPECT_EQ(talkwork::SystemLanguage(), "en");
    // The environment belongs to the whole process, so later tests need it back. The checks above
    // are all EXPECT, which do not end the test, so this loop is reached even after a failure.
    // Variables that were unset at the start stay unset.
    for (int i = 0; i < 3; ++i)
        if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
}

} // namespace
