// The UI kit's popup list, label and own language: change events run on a change of the
// selection only, one-shot ones once; the input script's select picks like a player; the
// kit's language is read from "Language" when first needed and never written there.
#include "kits/widget/WidgetPopupList.h"
#include "kits/talkwork/KitScenes.h"
#include "kits/widget/WidgetLabel.h"
#include "kits/widget/WidgetLocalization.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;

namespace {

// The constructor only describes the scene. Each test starts the game itself, which leaves room to
// set up stored preferences first.
struct PopupGame {
    TestGame g{RegisterKits};
    PopupGame() {
        g.Scene("S",
                json::array({{{"name", "List"},
                              {"components", json::array({{{"type", "WidgetPopupList"},
                                                           {"items", {"English", "Русский"}},
                                                           {"value", "English"},
                                                           {"isLanguageSelection", true}}})}},
                             {{"name", "Label"},
                              {"components",
                               json::array({{{"type", "WidgetLabel"}, {"text", "Hello"}}})}}}));
    }
    widget::WidgetPopupList& List() { return g.Get<widget::WidgetPopupList>("/List"); }
    // Goes through the input script's "select" instead of assigning the value, so the list's own
    // checks, events and trace lines take part.
    void Select(const std::string& v) {
        ApplyInput(g, {{"select", {{"object", "/List"}, {"value", v}}}});
    }
};

// Three selections make two changes. The lasting callback runs for both, the one-shot callback for
// the first, and the removed one for neither.
TEST(WidgetPopupList, ChangeEventsRunOnEveryChangeAndOneShotOnesOnlyOnce) {
    PopupGame p;
    ASSERT_TRUE(p.g.Start()) << p.g.ProblemText();
    p.g.Step(1);
    std::vector<std::string> calls;
    // The callbacks read the list's value when they run, so the recorded texts also show that the
    // new value is in place before they are called.
    p.List().AddOnChange([&] { calls.push_back("lasting " + p.List().value); });
    p.List().AddOnChange([&] { calls.push_back("once " + p.List().value); }, true);
    const uint64_t removed = p.List().AddOnChange([&] { calls.push_back("removed"); });
    p.List().RemoveOnChange(removed);
    p.Select("Русский");
    p.Select("Русский"); // the same entry: no change
    p.Select("English");
    EXPECT_EQ(calls,
              (std::vector<std::string>{"lasting Русский", "once Русский", "lasting English"}));
    // The one-shot callback has dropped out after its run and the removed one is gone, which
    // leaves the lasting one.
    EXPECT_EQ(p.List().onChangeCount(), 1u);
    // Picking the entry already shown still counts as taken, although it runs no change event.
    EXPECT_EQ(p.g.Count("select", {{"obj", "/List"}, {"taken", true}}), 3u);
}

TEST(WidgetPopupList, SelectTakesOnlyItsEntriesWhileUsable) {
    PopupGame p;
    ASSERT_TRUE(p.g.Start());
    p.g.Step(1);
    // This name is not among the items; the next selection names a real entry but finds the list
    // disabled. Both are refused, traced and logged as errors.
    p.Select("Deutsch");
    p.List().SetEnabled(false);
    p.Select("Русский");
    EXPECT_EQ(p.List().value, "English");
    EXPECT_EQ(p.g.Count("select", {{"taken", false}}), 2u);
    // Checked before the label is tried, because that attempt logs an error of its own.
    EXPECT_EQ(p.g.log().CountLevel(LogLevel::Error), 2);
    ApplyInput(p.g, {{"select", {{"object", "/Label"}, {"value", "x"}}}});
    // In turn: no value, a value that is not a string, no object, and no JSON object at all.
    // Parsing rejects each one before anything is run.
    for (json bad : {json{{"object", "/List"}}, json{{"object", "/List"}, {"value", 3}},
                     json{{"value", "English"}}, json("English")}) {
        InputScript script;
        Diagnostics diag;
        EXPECT_FALSE(script.Parse(json::array({{{"at", 1}, {"select", bad}}}), "s.json", diag));
        EXPECT_EQ(diag.All().front().Text().rfind("s.json: /0/select: malformed 'select'", 0), 0u)
            << bad.dump();
    }
    EXPECT_TRUE(
        p.g.log().Contains(LogLevel::Error, "Input script: '/Label' has no list to select in"));
}

TEST(WidgetLocalization, TheLanguageIsReadFromTheKeyWhenFirstNeededAndNeverWrittenThere) {
    for (const char* stored : {"", "Русский", "ru"}) {
        PopupGame p;
        // Has to precede Start, and gives each round an empty in-memory store of its own.
        p.g.UsePrefs(SqlitePrefs::OpenInMemory());
        // Without a stored text the key stays unset and the language falls back to English. A
        // stored "ru" comes back as it is, though the list has no such entry.
        if (*stored) p.g.prefs().SetString("Language", stored);
        ASSERT_TRUE(p.g.Start());
        p.g.Step(1);
        World& w = p.g.world();
        EXPECT_EQ(widget::Language(w), *stored ? stored : "English");
        p.g.prefs().SetString("Language", "en"); // read once: later writes are not followed
        EXPECT_EQ(widget::Language(w), *stored ? stored : "English");
        // The key holds the dialogue language's code: a pick of the kit's own never reaches it.
        const std::string pick = std::string(stored) == "Русский" ? "English" : "Русский";
        // Picking the entry already shown is no change, so the list is first moved away from
        // English.
        if (pick == "English") p.Select("Русский"); // the list shows English first
        p.Select(pick);
        EXPECT_EQ(widget::Language(w), pick);
        // Still the "en" written by the test above, after the pick has changed the kit's language.
        EXPECT_EQ(p.g.prefs().GetString("Language"), "en");
    }
}

// The second call passes the same text, so neither the version nor the trace moves again. The text
// from the scene does not count as a change either.
TEST(WidgetLabel, SettingANewTextRedrawsAndTracesIt) {
    PopupGame p;
    ASSERT_TRUE(p.g.Start());
    auto& label = p.g.Get<widget::WidgetLabel>("/Label");
    EXPECT_EQ(label.text(), "Hello");
    label.SetText("Привет");
    label.SetText("Привет");
    EXPECT_EQ(label.version(), 1u);
    EXPECT_EQ(p.g.Count("label", {{"obj", "/Label"}, {"text", "Привет"}}), 1u);
}

} // namespace
