// The window's pointer as a desktop game's UI holds it: a press on a GUI control (a response
// of the UI kit's menu or of the immediate-mode one) belongs to the GUI through its release,
// so the on-screen "Fire1" under it is never pressed; a press on empty screen reaches the game.
// Driven through the window's own input path (render::WindowInput), frames drawn offscreen.
#include "Session.h"
#include "kits/talkwork/SubtitlePanel.h"
#include "render/FrameRenderer.h"
#include "render/GlContext.h"
#include "render/ShotSupport.h"
#include "render/WindowInput.h"

using namespace gloam;
using namespace gloam::test;
using render::GuiRenderer;

namespace {

// The Parlour with an on-screen "Fire1" over the whole screen.
json ParlourOverFire(const std::string& menu) {
    json scene = ParlourWithMenu("FireParlour", menu);
    scene["objects"].push_back(
        {{"name", "FireButton"},
         {"components",
          json::array({{{"type", "GUITexture"},
                        {"texture", "button_fire"},
                        {"pixelInset", {{"x", 0}, {"y", 0}, {"width", 1280}, {"height", 720}}}},
                       {{"type", "GUIButton"},
                        {"buttonName", "Fire1"},
                        {"pairedWithInputManager", true}}})}});
    return scene;
}

// The game at the conversation's first response menu, played through the window's input.
struct Parlour {
    TempDir dir;
    std::unique_ptr<render::HeadlessContext> context;
    Session session;
    std::unique_ptr<render::FrameRenderer> frame;
    render::WindowInput input;
    bool fired = false; // "Fire1" was down in some frame

    explicit Parlour(const std::string& menu, int frames = 70,
                     const std::string& start = "FireParlour") {
        std::string error;
        context = render::HeadlessContext::Create(error);
        EXPECT_TRUE(context) << error;
        RunOptions o;
        o.gameDir = GameWith(dir, {{"FireParlour", ParlourOverFire(menu)}});
        o.scene = start;
        o.input =
            Script(dir, "talk.json",
                   json::array({{{"at", 0.2},
                                 {"call", {{"object", "/Caretaker"}, {"op", "StartConversation"}}}},
                                {{"at", 0.5}, {"continue", true}},
                                {{"at", 0.8}, {"continue", true}}}));
        o.memoryPrefs = true;
        o.quiet = true;
        EXPECT_TRUE(session.Open(o, "test"));
        frame = std::make_unique<render::FrameRenderer>(session.world(), nullptr);
        Frames(frames);
    }
    // Frames as the window runs them: the queue applied, a step, the GUI drawn.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            input.ApplyFrame(session.engine());
            session.Step(1.0 / 60);
            fired = fired || session.world().input().GetButton("Fire1");
            frame->Draw(1280, 720, false, 1.0 / 60, input.PointerForDraw(!Looking()));
            input.QueueActions(frame->gui());
        }
    }
    void Move(Vec2 at) {
        input.MoveTo(at);
        input.QueueMotion(session.world(), false);
    }
    void Button(bool down) {
        input.MouseButton(0, down, false, session.world(), frame->gui());
        Frames(3);
    }
    bool Looking() { return input.Looking(session.world(), frame->gui()); }
    std::string Answer() {
        auto* pc = session.world().Find("/DialogueUI/Panel/PcSubtitle");
        auto* panel = pc ? pc->GetComponent<talkwork::SubtitlePanel>() : nullptr;
        return panel ? panel->text() : "";
    }
};

// The middle of the first response's button, frame pixels.
Vec2 FirstResponse(Parlour& p, const std::string& menu) {
    if (menu == "GuiResponseMenu") {
        const auto& controls = p.session.world().gui().drawList().controls;
        if (controls.empty()) return Vec2(-1);
        const GuiRect& r = controls.front();
        return Vec2(r.x + r.width / 2, r.y + r.height / 2);
    }
    for (const auto& c : p.frame->gui().placed())
        if (c.object == "/DialogueUI/Panel/ResponseMenu/Response 0")
            return Vec2((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    return Vec2(-1);
}

TEST(PointerCapture, APressOnAResponseBelongsToTheGuiAndOneOnEmptyScreenFires) {
    for (const std::string menu : {"CanvasResponseMenu", "GuiResponseMenu"}) {
        SCOPED_TRACE(menu);
        Parlour p(menu);
        const Vec2 response = FirstResponse(p, menu);
        ASSERT_GE(response.x, 0) << "the response menu is on screen";
        const Vec2 empty(640, 60);
        ASSERT_EQ(p.frame->gui().TargetAt(p.session.world(), empty),
                  GuiRenderer::PointerTarget::Scene);

        // Pressed on the response, dragged off it and let go there: no pick, and no shot.
        p.Move(response);
        p.Frames(2);
        p.Button(true);
        p.Move(empty);
        p.Frames(3);
        p.Button(false);
        EXPECT_FALSE(p.fired) << "a press on the GUI never reaches the on-screen Fire1";
        EXPECT_EQ(p.Answer(), "") << "let go off the response, nothing is picked";

        // A click on the response, quicker than a frame, answers it, and still nothing fires.
        p.Move(response);
        p.Frames(2);
        p.input.MouseButton(0, true, false, p.session.world(), p.frame->gui());
        p.input.MouseButton(0, false, false, p.session.world(), p.frame->gui());
        p.Frames(4);
        EXPECT_EQ(p.Answer(), "Who said that?");
        EXPECT_FALSE(p.fired);

        // A click on empty screen is the game's: the on-screen Fire1 under it is pressed.
        p.Move(empty);
        p.Frames(2);
        p.Button(true);
        p.Button(false);
        EXPECT_TRUE(p.fired);
    }
}

// In a scene with a player the mouse looks around, but a response menu frees the pointer while
// it is up, so the player can answer with a click; a pointer the player freed with Tab stays
// free when the menu goes, and a level's standing corner buttons never take the mouse's look.
TEST(PointerCapture, AResponseMenuFreesThePointerWhileItIsUp) {
    for (const std::string menu : {"CanvasResponseMenu", "GuiResponseMenu"}) {
        SCOPED_TRACE(menu);
        Parlour p(menu, 5);
        EXPECT_TRUE(p.Looking()) << "before the conversation the mouse looks around";
        p.Frames(65);
        ASSERT_FALSE(p.Looking()) << "the response menu asks for the pointer";

        const Vec2 response = FirstResponse(p, menu);
        ASSERT_GE(response.x, 0);
        p.Move(response);
        p.Frames(2);
        p.Button(true);
        p.Button(false);
        EXPECT_EQ(p.Answer(), "Who said that?");
        EXPECT_FALSE(p.fired);
        EXPECT_TRUE(p.Looking()) << "the answered menu gives the pointer back to looking";

        // A pointer freed by Tab outlasts a menu; a second Tab gives it back.
        p.input.TogglePointer();
        EXPECT_FALSE(p.Looking());
        p.Frames(3);
        EXPECT_FALSE(p.Looking());
        p.input.TogglePointer();
        EXPECT_TRUE(p.Looking());
    }
    Parlour level("CanvasResponseMenu", 30, "Level1");
    EXPECT_TRUE(level.session.world().Find("/PlayerHud/PauseButton"))
        << "the level shows its corner buttons";
    EXPECT_TRUE(level.Looking()) << "standing corner buttons leave the mouse looking";
}

} // namespace
