// On-screen buttons through the touch-input layer: touches that begin inside, slide in or
// leave, two fingers, the mouse, the rectangle's edges, re-enabling a held button, duplicate
// names and pairing with the engine's button of the same name.
#include "controls/GUIButton.h"
#include "controls/ControlComponents.h"
#include "kits/touch/VirtualButton.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using touch::TouchInput;
using json = nlohmann::json;

namespace {

// A picture at pixels x 100..200, y 50..130 (origin bottom left).
json Picture(const std::string& name, json button = json::object()) {
    button["type"] = "GUIButton";
    return {{"name", name},
            {"components",
             json::array({{{"type", "GUITexture"},
                           {"pixelInset", {{"x", 100}, {"y", 50}, {"width", 100}, {"height", 80}}}},
                          button})}};
}

class Buttons : public ::testing::Test {
protected:
    TestGame g{RegisterControlComponents};
    bool Start(json objects = json::array({Picture("Fire")})) {
        g.Scene("Hud", std::move(objects));
        return g.Start();
    }
    void TouchAt(int id, Vec2 pos, TouchPhase phase) {
        g.world().input().SetTouch({id, pos, {}, phase});
    }
    void Mouse(Vec2 pos, int down) { // down: 1 press, 0 release, -1 just move
        g.world().input().SetMouse(pos);
        if (down >= 0) g.world().input().SetMouseButton(0, down == 1);
    }
    bool Held(const char* name = "Fire1") { return TouchInput::GetButton(g.world(), name); }
};

} // namespace

TEST_F(Buttons, ATouchBegunInsideHoldsTheButtonUntilTheFirstFrameWithNoTouchInside) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    TouchAt(1, {150, 90}, TouchPhase::Began);
    g.Step();
    EXPECT_TRUE(Held());
    TouchAt(1, {160, 100}, TouchPhase::Moved);
    g.Step();
    EXPECT_TRUE(Held());
    TouchAt(1, {300, 100}, TouchPhase::Moved); // out of the rectangle
    g.Step();
    EXPECT_FALSE(Held());
    EXPECT_EQ(g.Count("button", {{"name", "Fire1"}, {"held", true}}), 1u);
    EXPECT_EQ(g.Count("button", {{"name", "Fire1"}, {"held", false}}), 1u);
}

TEST_F(Buttons, AFingerThatSlidesInWithoutBeginningThereDoesNotPress) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    TouchAt(1, {20, 90}, TouchPhase::Began);
    g.Step();
    TouchAt(1, {150, 90}, TouchPhase::Moved);
    g.Step(3);
    EXPECT_FALSE(Held());
}

TEST_F(Buttons, WithTwoTouchesInsideLiftingOneKeepsItHeldAndLiftingBothReleases) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    TouchAt(1, {120, 60}, TouchPhase::Began);
    TouchAt(2, {180, 120}, TouchPhase::Began);
    g.Step();
    EXPECT_TRUE(Held());
    TouchAt(1, {120, 60}, TouchPhase::Ended); // still inside this frame
    g.Step();
    EXPECT_TRUE(Held());
    g.Step(); // the ended touch is gone; touch 2 still inside
    EXPECT_TRUE(Held());
    TouchAt(2, {180, 120}, TouchPhase::Ended);
    g.Step();
    EXPECT_TRUE(Held()); // an ended touch inside still counts in its own frame
    g.Step();
    EXPECT_FALSE(Held());
}

TEST_F(Buttons, AMousePressInsideHoldsUntilTheButtonGoesUpAnywhere) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    Mouse({150, 90}, 1);
    g.Step();
    EXPECT_TRUE(Held());
    Mouse({900, 600}, -1);
    g.Step(3);
    EXPECT_TRUE(Held());
    Mouse({900, 600}, 0);
    g.Step();
    EXPECT_FALSE(Held());
}

TEST_F(Buttons, TheMouseAndTheTouchPartsKeepTheirOwnFlagsAndTheFirstReleaseEndsTheHold) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    Mouse({150, 90}, 1);
    TouchAt(1, {150, 90}, TouchPhase::Began);
    g.Step();
    EXPECT_TRUE(Held());
    TouchAt(1, {150, 90}, TouchPhase::Ended);
    g.Step(2); // the touch part releases: the shared virtual button is released
    EXPECT_FALSE(Held());
    // The mouse still counts as holding; a new touch presses again, and the mouse's own
    // release then ends that hold.
    TouchAt(2, {150, 90}, TouchPhase::Began);
    g.Step();
    EXPECT_TRUE(Held());
    Mouse({150, 90}, 0);
    g.Step();
    EXPECT_FALSE(Held());
}

TEST_F(Buttons, TheLeftAndBottomEdgesAreInsideAndTheRightAndTopEdgesOutside) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    struct Case {
        Vec2 at;
        bool inside;
    } cases[] = {{{100, 50}, true},    {{100, 129.9f}, true}, {{199.9f, 50}, true},
                 {{200, 90}, false},   {{150, 130}, false},   {{99.9f, 90}, false},
                 {{150, 49.9f}, false}};
    int id = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        for (bool mouse : {false, true}) {
            if (mouse)
                Mouse(c.at, 1);
            else
                TouchAt(id, c.at, TouchPhase::Began);
            g.Step();
            EXPECT_EQ(Held(), c.inside) << (mouse ? "mouse" : "touch");
            if (mouse)
                Mouse(c.at, 0);
            else
                TouchAt(id, c.at, TouchPhase::Ended);
            g.Step(2);
            EXPECT_FALSE(Held());
            ++id;
        }
    }
}

TEST_F(Buttons, ReEnablingAHeldButtonGivesAFreshVirtualButtonThatIsNotHeld) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    TouchAt(1, {150, 90}, TouchPhase::Began);
    g.Step();
    ASSERT_TRUE(Held());
    auto& button = g.Get<GUIButton>("/Fire");
    button.SetEnabled(false);
    EXPECT_FALSE(TouchInput::ButtonExists(g.world(), "Fire1"));
    button.SetEnabled(true);
    ASSERT_TRUE(TouchInput::ButtonExists(g.world(), "Fire1"));
    EXPECT_FALSE(Held());
    g.Step(); // the finger is still down, but it did not begin on the new button
    EXPECT_FALSE(Held());
}

TEST_F(Buttons, ASecondButtonOfTheSameNameIsRefusedAndDisablingEitherRemovesTheName) {
    for (const char* disable : {"/First", "/Second"}) {
        SCOPED_TRACE(disable);
        TestGame game(RegisterControlComponents);
        json second = Picture("Second");
        second["position"] = {0.5, 0, 0}; // 640 px further right
        game.Scene("Hud", json::array({Picture("First"), second}));
        ASSERT_TRUE(game.Start()) << game.ProblemText();
        EXPECT_EQ(game.log().CountOf(LogLevel::Warning,
                                     "There is already a virtual button named Fire1 registered."),
                  1);
        game.Step();
        game.world().input().SetTouch({1, {790, 90}, {}, TouchPhase::Began}); // on the second
        game.Step();
        EXPECT_FALSE(TouchInput::GetButton(game.world(), "Fire1"));
        EXPECT_EQ(game.Count("button", {{"registered", false}, {"held", true}}), 1u);
        game.Get<GUIButton>(disable).SetEnabled(false);
        EXPECT_FALSE(TouchInput::ButtonExists(game.world(), "Fire1"));
    }
}

TEST_F(Buttons, APairedButtonPressesTheEngineButtonForTheWholeNextFrame) {
    ASSERT_TRUE(Start(json::array({Picture("Fire", {{"pairedWithInputManager", true}})})))
        << g.ProblemText();
    g.Step();
    TouchAt(1, {150, 90}, TouchPhase::Began);
    g.Step();
    // Pressed mid-frame, the engine button reads as held and down from the next frame on.
    Input& in = g.world().input();
    EXPECT_TRUE(in.GetButton("Fire1"));
    EXPECT_TRUE(in.GetButtonDown("Fire1"));
    g.Step();
    EXPECT_TRUE(in.GetButton("Fire1"));
    EXPECT_FALSE(in.GetButtonDown("Fire1"));
    // Removing a held paired button lets the engine button go.
    g.Get<GUIButton>("/Fire").SetEnabled(false);
    g.Step();
    EXPECT_FALSE(in.GetButton("Fire1"));
}

// A tap or click quicker than a frame: its press and its end arrive before the same frame.
// A click holds the button for exactly that frame and the next releases it; a tap begins in
// that frame and ends in the next, where an ended touch inside still holds (see above).
TEST(OnScreenButtons, APressAndItsEndWithinOneFrameStillPressAndThenRelease) {
    using Events = std::vector<std::function<void(Input&)>>;
    auto touch = [](Vec2 at, TouchPhase phase) {
        return [=](Input& in) { in.SetTouch({1, at, {}, phase}); };
    };
    auto mouse = [](bool down) {
        return [=](Input& in) {
            in.SetMouse({150, 90});
            in.SetMouseButton(0, down);
        };
    };
    struct Case {
        const char* what;
        Events within;
        int heldFrames;
    };
    const Case cases[] = {
        {"a click", {mouse(true), mouse(false)}, 1},
        {"a tap", {touch({150, 90}, TouchPhase::Began), touch({150, 90}, TouchPhase::Ended)}, 2},
        {"a cancelled tap",
         {touch({150, 90}, TouchPhase::Began), touch({152, 91}, TouchPhase::Canceled)},
         2},
        {"a tap that moved as it ended",
         {touch({150, 90}, TouchPhase::Began), touch({160, 95}, TouchPhase::Moved),
          touch({150, 95}, TouchPhase::Ended)},
         2},
    };
    for (const auto& [what, within, heldFrames] : cases) {
        SCOPED_TRACE(what);
        TestGame g(RegisterControlComponents);
        g.Scene("Hud", json::array({Picture("Fire")}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step();
        for (const auto& event : within)
            event(g.world().input());
        for (int frame = 0; frame < heldFrames; ++frame) {
            g.Step();
            EXPECT_TRUE(TouchInput::GetButton(g.world(), "Fire1")) << "frame " << frame;
        }
        g.Step();
        EXPECT_FALSE(TouchInput::GetButton(g.world(), "Fire1"));
        g.Step(3);
        EXPECT_EQ(g.Count("button", {{"name", "Fire1"}, {"held", true}}), 1u);
        EXPECT_EQ(g.Count("button", {{"name", "Fire1"}, {"held", false}}), 1u);
    }
}

TEST_F(Buttons, ATouchBegunAndMovedWithinOneFrameStillBegins) {
    ASSERT_TRUE(Start()) << g.ProblemText();
    g.Step();
    TouchAt(1, {150, 90}, TouchPhase::Began);
    TouchAt(1, {170, 100}, TouchPhase::Moved);
    g.Step();
    EXPECT_TRUE(Held());
    ASSERT_EQ(g.world().input().touches().size(), 1u);
    EXPECT_EQ(g.world().input().touches()[0].position, Vec2(170, 100));
}

TEST_F(Buttons, AHeldButtonsPictureIsDrawnPressedUntilItIsLetGo) {
    json picture = Picture("Fire");
    picture["components"][0]["texture"] = "fire";
    g.Asset("textures", "fire", json::object());
    ASSERT_TRUE(Start(json::array({picture}))) << g.ProblemText();
    g.Step();
    auto drawn = [&] {
        for (const auto& c : g.world().gui().drawList().commands)
            if (c.kind == GuiDrawCommand::Kind::Texture) return c;
        return GuiDrawCommand{};
    };
    const GuiDrawCommand up = drawn();
    ASSERT_EQ(up.rect, (GuiRect{100, 720 - 130, 100, 80}));
    TouchAt(1, {150, 90}, TouchPhase::Began);
    g.Step();
    const GuiDrawCommand down = drawn();
    EXPECT_GT(down.rect.x, up.rect.x);
    EXPECT_LT(down.rect.width, up.rect.width);
    EXPECT_LT(down.color.r, up.color.r);
    TouchAt(1, {150, 90}, TouchPhase::Ended);
    g.Step(2);
    EXPECT_EQ(drawn(), up);
}
