// The three graphics buttons and the resolution cap for large screens.
#include "settings/AndroidRezolution.h"
#include "settings/SettingsScenes.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;

namespace {

// Pairs a WidgetButton with the component under test on one object; the name becomes the path that
// Click takes, so "High" is clicked as "/High".
json Button(const std::string& name, const std::string& component) {
    return {{"name", name},
            {"components", json::array({{{"type", "WidgetButton"}}, {{"type", component}}})}};
}

// All cases run in one game, so each click starts from the level the previous one left; the
// repeated High at the end shows that the level can go back up from 1 to 5.
TEST(GraphicsQuality, EachClickSetsItsLevelAtOnceAndStoresItsChoice) {
    TestGame g(RegisterSettings);
    g.Scene("S", json::array({Button("High", "HighGraphics"), Button("Medium", "MediumGraphics"),
                              Button("Low", "LowGraphics")}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    struct Case {
        const char* button;
        int level;
        const char* name;
        // The stored number is the button's choice, not its level, and runs the other way: High
        // sets level 5 but stores 1, Low sets level 1 but stores 3.
        int stored;
    };
    const Case cases[] = {{"/High", 5, "Fantastic", 1},
                          {"/Medium", 3, "Good", 2},
                          {"/Low", 1, "Fast", 3},
                          {"/High", 5, "Fantastic", 1}};
    for (const Case& c : cases) {
        // Without this the events of earlier clicks would stay: the second case would count two,
        // and front() would return the first click's event.
        g.ClearTrace();
        Click(g, c.button);
        EXPECT_EQ(g.world().app().QualityLevel(), c.level) << c.button;
        EXPECT_EQ(g.prefs().KindOf("qualitysettings"), Prefs::Kind::Int);
        EXPECT_EQ(g.prefs().GetInt("qualitysettings"), c.stored) << c.button;
        // An assertion that stops the test, because front() on an empty list is undefined.
        ASSERT_EQ(g.Count("quality"), 1u);
        const json q = g.Events("quality").front();
        EXPECT_EQ(q["level"], c.level);
        EXPECT_EQ(q["name"], c.name);
        EXPECT_EQ(q["expensive"], true);
    }
}

TEST(GraphicsQuality, TheStoredChoiceIsNotReadAtTheNextStart) {
    TestGame g(RegisterSettings);
    g.Scene("S", json::array({Button("High", "HighGraphics"), Button("Low", "LowGraphics")}));
    // Must come before Start: prefs() dereferences the store, which is null until one is given
    // here or Start creates it.
    g.UsePrefs(SqlitePrefs::OpenInMemory());
    // 1 is what a click on High stores, so reading it at the start would give level 5 instead of
    // the 3 expected below.
    g.prefs().SetInt("qualitysettings", 1);
    ASSERT_TRUE(g.Start());
    g.Step(1);
    EXPECT_EQ(g.world().app().QualityLevel(), 3); // the engine's default, Good
    Click(g, "/High");
    Click(g, "/Low");
    EXPECT_EQ(g.world().app().QualityLevel(), 1);
    EXPECT_EQ(g.prefs().GetInt("qualitysettings"), 3);
}

TEST(ScreenResolution, LargeLandscapeScreensAreCappedAndEveryOtherSizeKept) {
    struct Case {
        int width, height;
        int toWidth, toHeight; // 0: kept
    };
    // The cap does not follow from size or shape alone: 1920x1200 is capped while the larger
    // 2560x1600, also 16:10, is kept. Portrait sizes are kept however tall.
    const Case cases[] = {
        {1920, 1080, 1280, 800},  {1920, 1200, 1280, 800},  {2560, 1440, 1280, 800},
        {1600, 1200, 1400, 1050}, {2048, 1536, 1400, 1050}, {1080, 1920, 0, 0},
        {1440, 2560, 0, 0},       {2560, 1600, 0, 0},       {1280, 720, 0, 0},
        {1280, 800, 0, 0},        {1536, 2048, 0, 0},
    };
    for (const Case& c : cases) {
        // A new game for each case starts with an empty trace, so the resolution counts below
        // belong to this size only.
        TestGame g(RegisterSettings);
        // A value authored in the scene is rebuilt from the screen.
        g.Scene("S", json::array({{{"name", "Rez"},
                                   {"components", json::array({{{"type", "AndroidRezolution"},
                                                                {"rez", "1920x1080"}}})}}}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        // Windowed mode and 30 Hz differ from the full screen and 60 Hz of a capped screen, so
        // those checks cannot pass on values left unchanged.
        ApplyInput(g, {{"screen",
                        {{"width", c.width},
                         {"height", c.height},
                         {"fullScreen", false},
                         {"refreshRate", 30}}}});
        g.Step(1);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // Holds for capped sizes too: rez keeps the size from before the cap, so 1920x1080 stays
        // in it while the screen becomes 1280x800.
        EXPECT_EQ(g.Get<AndroidRezolution>("/Rez").rez, size);
        const Screen& s = g.world().screen();
        if (c.toWidth == 0) {
            EXPECT_EQ(g.Count("resolution"), 0u) << size;
            EXPECT_EQ(s.width, c.width);
            EXPECT_EQ(s.height, c.height);
            EXPECT_FALSE(s.fullScreen);
            continue;
        }
        // Counts every resolution event first, so that an extra one with other values fails as
        // well.
        ASSERT_EQ(g.Count("resolution"), 1u) << size;
        EXPECT_EQ(g.Count("resolution", {{"width", c.toWidth},
                                         {"height", c.toHeight},
                                         {"fullScreen", true},
                                         {"refreshRate", 60}}),
                  1u)
            << size;
        EXPECT_EQ(s.width, c.toWidth);
        EXPECT_EQ(s.height, c.toHeight);
        EXPECT_TRUE(s.fullScreen);
        EXPECT_EQ(s.refreshRate, 60);
    }
}

TEST(ScreenResolution, TheScreenEventRefusesSizesNoScreenHas) {
    for (json screen :
         {json{{"width", 0}, {"height", 100}}, json{{"width", -1920}, {"height", 1080}},
          json{{"width", 1920}}, json{{"width", 1920}, {"height", 1080.5}},
          json{{"width", 1920}, {"height", 1080}, {"fullScreen", 1}}}) {
        InputScript script;
        Diagnostics diag;
        EXPECT_FALSE(script.Parse(json::array({{{"at", 0}, {"screen", screen}}}), "s.json", diag))
            << screen.dump();
        ASSERT_FALSE(diag.Empty());
        // rfind from position 0 can match only at the start, so this checks the file, the JSON
        // path and the message's opening and leaves the rest free.
        EXPECT_EQ(diag.All().front().Text().rfind("s.json: /0/screen: malformed 'screen'", 0), 0u)
            << diag.All().front().Text();
    }
}

} // namespace
