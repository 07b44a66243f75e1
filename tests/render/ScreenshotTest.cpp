// Screenshots through `gloam shot`, rendered by Mesa's software renderer without a display,
// checked for what a player must see; the pictures stay under build/screenshots/ to look at.
// And the window's frame loop gives the headless trace for the same input script.
#include "render/ShotSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdlib.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace gloam::test;
using gloam::render::Image;

namespace {

// The click on the Russian button at 0.3 s comes before the 0.8 s capture, so the second picture
// has half a second to take up the new language. Both pictures must pass the same text count
// before they are compared.
TEST(Screenshot, TheMenuShowsItsTitleAndItsButtonsInBothLanguages) {
    const Image en = Shot("menu", "--scene MainMenu --seconds 0.5");
    // The rectangles below are fixed pixel positions, so a frame of another size ends the test
    // here instead of measuring the wrong places.
    ASSERT_EQ(en.width, 1280);
    ASSERT_EQ(en.height, 720);
    // The buttons' text stands out of the dark in the middle column.
    EXPECT_GT(BrightPixels(en, {280, 200, 1000, 560}, 160), 300);
    EXPECT_LT(Mean(en, {0, 0, 1280, 720}), 60) << "a horror game's menu stays dark";

    TempDir d;
    const std::string ru =
        Script(d, "ru.json", json::array({{{"at", 0.3}, {"click", "/Settings/Russian"}}}));
    const Image russian = Shot("menu-ru", "--scene MainMenu --seconds 0.8 --input " + ru);
    EXPECT_GT(BrightPixels(russian, {280, 200, 1000, 560}, 160), 300);
    // This compares the whole pixel buffers, so a single differing byte satisfies it; the bright
    // pixel count above is what shows that the Russian menu still has text.
    EXPECT_NE(en.rgba, russian.rgba) << "the labels changed language";
}

// One script serves both shots, and only the capture time differs: 0.9 s falls after the teleport
// but before the press at 1.0 s, and 2.2 s leaves 1.1 s after the release for the door to swing.
// Moving a script event means checking it against both times.
TEST(Screenshot, TheDoorOfTheLitCorridorSwingsOpenBetweenTwoShots) {
    TempDir d;
    const std::string in =
        Script(d, "door.json",
               json::array(
                   {{{"at", 0.5},
                     {"teleport",
                      {{"object", "/Player"}, {"position", {0, 1, 2.5}}, {"rotation", {0, 0, 0}}}}},
                    {{"at", 1.0}, {"press", "Interact"}},
                    {{"at", 1.1}, {"release", "Interact"}}}));
    const Image shut = Shot("door-shut", "--scene Doors --seconds 0.9 --input " + in);
    const Image open = Shot("door-open", "--scene Doors --seconds 2.2 --input " + in);
    // The shut door fills the end of the corridor; swung open it shows its edge.
    const Area door{520, 120, 760, 600};
    EXPECT_GT(Mean(shut, door), 30) << "the lamp lights the door";
    // Counts pixels whose brightness changed by more than 25, which ignores small shading
    // differences. The area is 240 x 480, or 115200 pixels, so more than 28800 of them must
    // change.
    int moved = 0;
    for (int y = door.y0; y < door.y1; ++y)
        for (int x = door.x0; x < door.x1; ++x)
            moved += std::fabs(Luma(shut, x, y) - Luma(open, x, y)) > 25;
    EXPECT_GT(moved, (door.x1 - door.x0) * (door.y1 - door.y0) / 4);
    EXPECT_GT(Mean(shut, door), Mean(open, door) + 10) << "the doorway beyond is dark";
}

TEST(Screenshot, TheFlickeringLightChangesTheDarkRoomsBrightness) {
    TempDir d;
    // The minimum and maximum speed are equal so that the flicker interval has no range to vary
    // in; the shot times below depend on that fixed interval.
    json lamp = {{"name", "Lamp"},
                 {"position", {0, 2.6, 3}},
                 {"components", json::array({{{"type", "Light"}, {"range", 8}, {"intensity", 1.5}},
                                             {{"type", "LightFlicker"},
                                              {"minFlickerSpeed", 0.05},
                                              {"maxFlickerSpeed", 0.05},
                                              {"minLightIntensity", 0.6},
                                              {"maxLightIntensity", 1.6}}})}};
    const std::string game = GameWith(
        d, {{"DarkRoom",
             {{"name", "DarkRoom"},
              {"objects", json::array({Camera({0, 1.6, -1}), Box("Floor", {0, -0.5, 3}, {6, 1, 10}),
                                       Box("Back", {0, 1.5, 6}, {6, 3, 0.2}, "Stone"),
                                       Box("Left", {-3, 1.5, 3}, {0.2, 3, 8}, "Stone"),
                                       Box("Right", {3, 1.5, 3}, {0.2, 3, 8}, "Stone"), lamp})}}}});
    // On and off intervals of 0.05 s: shots 0.05 s apart see the lamp both ways.
    std::vector<float> means;
    // The four shots are taken at 1.00, 1.05, 1.10 and 1.15 s, each from its own run of the same
    // scene.
    for (int i = 0; i < 4; ++i) {
        const std::string secs = std::to_string(1.0 + 0.05 * i);
        const Image img =
            Shot("dark-room-" + std::to_string(i), game + " --scene DarkRoom --seconds " + secs);
        means.push_back(Mean(img, {0, 0, img.width, img.height}));
    }
    // The test does not assume which shot catches the lamp lit; it takes the darkest and the
    // brightest of the four means and checks the gap between them.
    const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
    EXPECT_GT(*hi - *lo, 4) << "the flicker shows in the room's brightness";
    EXPECT_LT(*hi, 90) << "dark even while lit";
    EXPECT_GT(*lo, 0.5f) << "a faint ambient keeps the room readable";
}

TEST(Screenshot, TheConversationShowsThreePanelsOfRussianText) {
    TempDir d;
    // The order matters: the language is chosen in the menu before the Parlour loads, the two
    // continues bring up the responses, and the dropdown is set before its response is clicked.
    // Value 1 is an index counted from zero, so it picks the second code.
    const std::string in = Script(
        d, "talk.json",
        json::array(
            {{{"at", 0.5}, {"click", "/Settings/Russian"}},
             {{"at", 1.0}, {"load", "Parlour"}},
             {{"at", 2.0}, {"call", {{"object", "/Caretaker"}, {"op", "StartConversation"}}}},
             {{"at", 3.0}, {"continue", true}},
             {{"at", 4.0}, {"continue", true}},
             {{"at", 5.0},
              {"dropdown",
               {{"object", "/DialogueUI/Panel/ResponseMenu/Response 1/Dropdown"}, {"value", 1}}}},
             {{"at", 5.5}, {"click", "/DialogueUI/Panel/ResponseMenu/Response 1"}}}));
    const Image img = Shot("conversation-ru", "--scene MainMenu --seconds 6 --input " + in);
    // The subtitle lines the GUI drew, as the trace of the same run records them.
    const std::string trace = d / "t.jsonl";
    // The picture holds no text positions, so the same script is run again for the same 6 seconds
    // with a GUI trace. The rectangles fit the picture only while both commands keep the same
    // script and duration.
    ASSERT_EQ(Gloam("run --quiet --memory-prefs --trace-gui --seconds 6 --input " + in +
                    " --trace " + trace)
                  .code,
              0);
    const json last = LastGuiDraw(trace);
    ASSERT_FALSE(last.is_null());
    int cyrillic = 0;
    for (const json& c : last["commands"]) {
        if (c["kind"] != "text") continue;
        const std::string text = c["text"];
        // In UTF-8 the Russian letters begin with byte D0 or D1, and neither can be a continuation
        // byte, so finding one means the text has Cyrillic in it. Other text is skipped.
        if (text.find("\xD0") == std::string::npos && text.find("\xD1") == std::string::npos)
            continue;
        ++cyrillic;
        const auto r = c["rect"];
        // The trace gives x, y, width and height, while Area takes two corners: a rect of 100, 50,
        // 300, 20 becomes 100, 50, 400, 70.
        const Area a{r[0].get<int>(), r[1].get<int>(), r[0].get<int>() + r[2].get<int>(),
                     r[1].get<int>() + r[3].get<int>()};
        EXPECT_GT(BrightPixels(img, a, 120), 40) << "no glyphs of '" << text << "' on screen";
    }
    EXPECT_GE(cyrillic, 3) << "the caretaker's, the Whisperer's and the player's lines";
}

TEST(Screenshot, TheSceneSwitcherSitsAtTheTopCentreOfA1280WideScreen) {
    TempDir d;
    json switcher = {
        {"name", "Switcher"},
        {"components",
         json::array(
             {{{"type", "SwitchScene"},
               {"scenes", json::array({{{"scene", "Browse"}, {"description", "A room to browse"}},
                                       {{"scene", "MainMenu"}, {"description", "The menu"}}})}}})}};
    const std::string game = GameWith(
        d, {{"Browse",
             {{"name", "Browse"}, {"objects", json::array({Camera({0, 1.6, -4}), switcher})}}}});
    // The size is passed explicitly because the checks below use exact columns: a box 400 pixels
    // wide centred on 1280 starts at (1280 - 400) / 2 = 440 and its last column is 839.
    const Image img =
        Shot("switcher", game + " --scene Browse --seconds 0.3 --width 1280 --height 720");
    // The box's one-pixel frame runs along x 440 and 839, from y 5 to 104; outside it is dark.
    EXPECT_GT(Mean(img, {440, 10, 441, 100}), Mean(img, {436, 10, 437, 100}) + 20);
    EXPECT_GT(Mean(img, {839, 10, 840, 100}), Mean(img, {843, 10, 844, 100}) + 20);
    EXPECT_GT(Mean(img, {450, 5, 830, 6}), Mean(img, {450, 1, 830, 2}) + 20);
    EXPECT_GT(BrightPixels(img, {440, 5, 840, 105}, 150), 30) << "the scene's name in the box";
    // The area starts at row 110, a few pixels below the frame's last row at 104, so the box
    // itself is not counted.
    EXPECT_EQ(BrightPixels(img, {0, 110, 1280, 720}, 150), 0) << "nothing else on screen";
}

TEST(Screenshot, TheDebugViewDrawsCollidersAndNames) {
    const Image plain = Shot("range", "--scene Range --seconds 1");
    const Image debug = Shot("range-debug", "--scene Range --seconds 1 --debug");
    // The plain shot of the same scene at the same second is the baseline, so bright pixels the
    // scene already has do not count towards the 2000 extra.
    EXPECT_GT(BrightPixels(debug, {0, 0, 1280, 720}, 200),
              BrightPixels(plain, {0, 0, 1280, 720}, 200) + 2000);
}

TEST(WindowTrace, PlayingInAWindowGivesTheHeadlessTraceForTheSameScript) {
    TempDir d;
    const std::string in = kContent + "/tours/Doors.json";
    const auto [run, play] = RunAndPlay(d, "--scene Doors --frames 90 --input " + in);
    // The shot takes seconds where the other two runs take frames: 90 frames at 60 a second are
    // 1.5 s. Change one and the other must follow, or the traces differ in length.
    ASSERT_EQ(Gloam("shot --seconds 1.5" + std::string(" --scene Doors --quiet --input ") + in +
                    " --trace " + (d / "shot.jsonl") + " --out " + (d / "x.png"))
                  .code,
              0);
    // Without a minimum length, traces that were all empty would compare equal and the test would
    // prove nothing.
    EXPECT_GT(run.size(), 20u);
    EXPECT_EQ(run, play);
    EXPECT_EQ(run, Lines(d / "shot.jsonl"));
}

} // namespace
