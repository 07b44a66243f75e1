// The scene switcher: the arrows at the first, last and only entry, a name listed twice, the
// tint under the pointer, and the panel's place on a 1280-pixel screen, read from the GUI's
// draw list and the scene loads.
#include "controls/ControlComponents.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// On a 1280 × 720 screen the arrows' rectangles are (444, 37, 50, 50) and (786, 37, 50, 50)
// in GUI pixels; input takes screen pixels with the origin at the bottom left.
const Vec2 kLeft(469, 720 - 62);
const Vec2 kRight(811, 720 - 62);

json Panel(const std::vector<std::string>& list) {
    json scenes = json::array();
    for (auto& s : list)
        scenes.push_back({{"scene", s}, {"description", "The " + s + " room"}});
    return {{"name", "Switcher"},
            {"components", json::array({{{"type", "SwitchScene"},
                                         {"scenes", scenes},
                                         {"left", "arrow_left"},
                                         {"right", "arrow_right"}}})}};
}

void Gallery(TestGame& g, const std::vector<std::string>& names,
             const std::vector<std::string>& list) {
    g.Asset("textures", "arrow_left", json::object())
        .Asset("textures", "arrow_right", json::object());
    for (auto& n : names)
        g.Scene(n, json::array({Panel(list)}));
}

// Mouse button 0 down on `at`, then up: the GUI's click. What came before is forgotten.
void Click(TestGame& g, Vec2 at) {
    g.ClearTrace();
    g.log().lines.clear();
    g.world().input().SetMouse(at);
    g.world().input().SetMouseButton(0, true);
    g.Step();
    g.world().input().SetMouseButton(0, false);
    g.Step();
}

std::string Active(TestGame& g) {
    g.Step(); // a load asked for in a pass lands at the end of that frame
    return g.engine().ActiveSceneName();
}

} // namespace

TEST(SwitchScene, TheArrowsStepBothWaysAndWrapAtTheEnds) {
    struct Case {
        std::string start;
        Vec2 arrow;
        std::string lands;
        const char* logged; // the right arrow logs the target index
    } cases[] = {
        {"A", kRight, "B", "1"},    {"A", kLeft, "C", nullptr}, {"C", kRight, "A", "0"},
        {"C", kLeft, "B", nullptr}, {"B", kRight, "C", "2"},    {"B", kLeft, "A", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.start + (c.arrow == kLeft ? " left" : " right"));
        TestGame g(RegisterControlComponents);
        Gallery(g, {"A", "B", "C"}, {"A", "B", "C"});
        ASSERT_TRUE(g.Start(c.start)) << g.ProblemText();
        g.Step();
        Click(g, c.arrow);
        EXPECT_EQ(Active(g), c.lands);
        EXPECT_EQ(g.Count("scene.load"), 1u);
        if (c.logged)
            EXPECT_TRUE(g.log().Contains(LogLevel::Info, c.logged));
        else
            EXPECT_EQ(g.log().CountLevel(LogLevel::Info), 0);
    }
}

TEST(SwitchScene, WithOneEntryBothArrowsReloadTheSameScene) {
    for (Vec2 arrow : {kLeft, kRight}) {
        TestGame g(RegisterControlComponents);
        Gallery(g, {"Solo"}, {"Solo"});
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step();
        Click(g, arrow);
        EXPECT_EQ(g.Count("scene.load", {{"name", "Solo"}}), 1u);
        EXPECT_EQ(g.Count("scene.active", {{"name", "Solo"}}), 1u); // since the click
    }
}

TEST(SwitchScene, ANameListedTwiceIsCurrentAtItsFirstPlace) {
    struct Case {
        Vec2 arrow;
        const char* lands;
    } cases[] = {{kRight, "B"}, {kLeft, "A"}}; // from index 0: to 1, and round to the last
    for (auto& c : cases) {
        TestGame g(RegisterControlComponents);
        Gallery(g, {"A", "B"}, {"A", "B", "A"});
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step();
        Click(g, c.arrow);
        EXPECT_EQ(g.Events("scene.load").at(0)["name"], c.lands);
        if (c.arrow == kRight) {
            EXPECT_TRUE(g.log().Contains(LogLevel::Info, "1"));
        }
    }
}

TEST(SwitchScene, OnA1280PixelScreenThePanelSpans440To840And5To105) {
    TestGame g(RegisterControlComponents);
    Gallery(g, {"A", "B"}, {"A", "B"});
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.world().input().SetMouse(kLeft); // hover only
    g.Step(2);
    const GuiDrawList& list = g.world().gui().drawList();
    ASSERT_FALSE(list.commands.empty());
    const GuiDrawCommand& box = list.commands.front();
    EXPECT_EQ(box.kind, GuiDrawCommand::Kind::Fill);
    EXPECT_EQ(box.rect, (GuiRect{440, 5, 400, 100}));
    std::vector<GuiDrawCommand> arrows, texts;
    for (auto& c : list.commands) {
        if (c.kind == GuiDrawCommand::Kind::Texture) arrows.push_back(c);
        if (c.kind == GuiDrawCommand::Kind::Text) texts.push_back(c);
    }
    ASSERT_EQ(arrows.size(), 2u);
    // The label style pads the picture by 2 on every side.
    EXPECT_EQ(arrows[0].texture, "arrow_left");
    EXPECT_EQ(arrows[0].rect, (GuiRect{446, 39, 46, 46}));
    EXPECT_EQ(arrows[1].rect, (GuiRect{788, 39, 46, 46}));
    // Green under the pointer, white elsewhere; the text after the arrow is white again.
    EXPECT_EQ(arrows[0].color, (GuiColor{0, 1, 0, 1}));
    EXPECT_EQ(arrows[1].color, (GuiColor{1, 1, 1, 1}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "A");
    EXPECT_EQ(texts[1].text, "The A room");
    EXPECT_EQ(texts[1].align, GuiAlign::LowerCenter);
    EXPECT_EQ(texts[1].color.g, texts[1].color.r);
    // Moving the pointer to the other arrow moves the tint with it.
    g.world().input().SetMouse(kRight);
    g.Step();
    int green = 0;
    for (auto& c : g.world().gui().drawList().commands)
        if (c.kind == GuiDrawCommand::Kind::Texture && c.color == GuiColor{0, 1, 0, 1}) {
            ++green;
            EXPECT_EQ(c.texture, "arrow_right");
        }
    EXPECT_EQ(green, 1);
}
