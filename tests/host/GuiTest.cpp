// The immediate-mode GUI: layout of areas and groups by the default skin's rules, the passes
// of a frame, buttons clicked by the mouse and by a touch, the tint in the draw list, and a
// component whose calls differ between passes.
#include "HostWorld.h"
#include "host/GUITexture.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Records the event type of each OnGUI call, then hands the Gui to the test's callback. The list
// only grows, so a test that looks at one frame clears it first.
class Panel : public Behaviour {
    GLOAM_COMPONENT(Panel)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    std::function<void(Gui&)> draw;
    std::vector<GuiEventType> passes;
    void OnGUI() override {
        passes.push_back(world().gui().event().type);
        // A panel may have no callback, as in the pass-order test, and calling an empty
        // std::function throws.
        if (draw) draw(world().gui());
    }
};

// The callbacks capture test locals by reference, so frames may be stepped only while those locals
// are in scope.
Panel& AddPanel(World& w, std::function<void(Gui&)> draw) {
    return w.CreateObject("Panel").AddComponent<Panel>([&](Panel& p) { p.draw = std::move(draw); });
}

// Copies the matching commands in list order, which lets the tests index them by the order of
// drawing.
std::vector<GuiDrawCommand> OfKind(const GuiDrawList& l, GuiDrawCommand::Kind k) {
    std::vector<GuiDrawCommand> out;
    for (auto& c : l.commands)
        if (c.kind == k) out.push_back(c);
    return out;
}

} // namespace

TEST(GuiLayout, AnAreaWithALabelAndARowOfFixedRectsAndAStretchingLabel) {
    World w;
    GuiRect left, right, area;
    AddPanel(w, [&](Gui& g) {
        // With a screen 1280 wide, x is 1280 * 0.5 - 200 = 440.
        area = {g.screenWidth() * 0.5f - 200, 5, 400, 100};
        g.BeginArea(area, "", g.skin.box);
        g.Label("Title");
        g.BeginHorizontal();
        GuiRect l = g.GetRect(50, 50);
        g.Label("middle", g.skin.label.WithAlignment(GuiAlign::LowerCenter));
        GuiRect r = g.GetRect(50, 50);
        g.EndHorizontal();
        g.EndArea();
        // The callback runs in the Layout pass too; only the rects answered during Repaint are the
        // ones drawn with, so only those are kept.
        if (g.event().type == GuiEventType::Repaint) left = l, right = r;
    });
    StepWorld(w);
    // Box padding 4; label: margin 4, 16 px line + padding 2+2 = 20 high.
    EXPECT_EQ(area, (GuiRect{440, 5, 400, 100}));
    EXPECT_EQ(left, (GuiRect{444, 37, 50, 50}));  // 5 + 4 + 4 + 20 + 4 (label margin below)
    // The area ends at 440 + 400 = 840; less 4 padding and the 50 width, x is 786.
    EXPECT_EQ(right, (GuiRect{786, 37, 50, 50})); // flush with the box's right padding
    const auto& list = w.gui().drawList();
    auto fills = OfKind(list, GuiDrawCommand::Kind::Fill);
    // The area's empty title adds no text command, so the box gives one fill and the two labels
    // give the two texts.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, area);
    auto texts = OfKind(list, GuiDrawCommand::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Title");
    // y is 5 + 4 padding + 4 margin + 2 label padding = 15; the width is 400 - 8 - 8 - 4 = 380.
    EXPECT_EQ(texts[0].rect, (GuiRect{450, 15, 380, 16})); // 444+4 margin +2 padding
    EXPECT_EQ(texts[1].align, GuiAlign::LowerCenter);
    // The middle label takes all that the fixed rects leave: its text runs from 500 to 780.
    EXPECT_EQ(texts[1].rect.x, 444 + 50 + 4 + 2);
    EXPECT_EQ(texts[1].rect.xMax(), 786 - 4 - 2);
}

TEST(GuiLayout, WrappedTextBreaksAtTheAreaWidthAndPushesWhatFollowsDown) {
    World w;
    GuiRect after;
    AddPanel(w, [&](Gui& g) {
        g.BeginArea({0, 0, 100, 200});
        GuiStyle wrap = g.skin.label;
        wrap.wordWrap = true;
        g.Label("one two three four", wrap); // 100 - 8 margin - 4 padding = 88 px: 12 chars
        after = g.GetRect(10, 10);
        g.EndArea();
    });
    StepWorld(w);
    auto texts = OfKind(w.gui().drawList(), GuiDrawCommand::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // "one two three" would be 13 characters, one too many, so the line breaks before "three";
    // "three four" has 10 and fits.
    EXPECT_EQ(texts[0].text, "one two\nthree four");
    EXPECT_EQ(after.y, 4 + 36 + 4); // two lines of 16 + padding 4, then the label's margin
}

TEST(GuiPasses, AFrameRunsLayoutAndRepaintAndOneLayoutAndEventPassPerInputEvent) {
    World w;
    Panel& p = AddPanel(w, {});
    StepWorld(w); // the first frame: Start, then the passes
    // Drops the first frame's passes, so the list below holds the second frame alone.
    p.passes.clear();
    w.input().SetMouse({10, 10});
    w.input().SetMouseButton(0, true);
    StepWorld(w);
    using E = GuiEventType;
    // The mouse move adds no pass of its own: only the press brings a Layout and event pair ahead
    // of the frame's usual two.
    EXPECT_EQ(p.passes, (std::vector<E>{E::Layout, E::MouseDown, E::Layout, E::Repaint}));
}

TEST(GuiButtons, AClickIsAPressAndAReleaseOnTheSameButtonWithTheMouseOrATouch) {
    struct Case {
        const char* how;
        std::function<void(World&, bool down, Vec2 at)> act;
    } cases[] = {
        {"mouse",
         [](World& w, bool down, Vec2 at) {
             w.input().SetMouse(at);
             w.input().SetMouseButton(0, down);
         }},
        {"touch",
         [](World& w, bool down, Vec2 at) {
             w.input().SetTouch({1, at, {}, down ? TouchPhase::Began : TouchPhase::Ended});
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.how);
        World w;
        // Button is called in every pass, so a count of exactly 1 also shows that it answers true
        // in just one of them.
        int clicks = 0;
        AddPanel(w, [&](Gui& g) {
            if (g.Button(GuiRect{100, 100, 50, 20}, "Go")) ++clicks;
        });
        StepWorld(w);
        const float h = static_cast<float>(w.screen().height);
        // GUI y runs down from the top, so h - 110 on the screen is y 110 in the GUI, inside the
        // button's 100 to 120.
        c.act(w, true, {110, h - 110}); // screen pixels: origin bottom left
        StepWorld(w);
        EXPECT_EQ(clicks, 0);
        // The release lands on another point of the same button, (120, 115) in GUI terms, and
        // still counts.
        c.act(w, false, {120, h - 115});
        StepWorld(w);
        EXPECT_EQ(clicks, 1);
        // Pressed on the button but released outside it: no click.
        c.act(w, true, {110, h - 110});
        StepWorld(w);
        c.act(w, false, {300, h - 300});
        StepWorld(w);
        EXPECT_EQ(clicks, 1);
    }
}

TEST(GuiDrawList, TheTintColoursWhatIsDrawnAfterItAndLegacyPicturesComeFirst) {
    World w;
    // The texture is only a named asset without pixels, which is enough because the test reads
    // draw commands and not an image.
    w.assets().Add([] {
        auto t = std::make_unique<PlainAsset>(AssetKind::Texture);
        t->name = "arrow";
        return t;
    }());
    const Asset* arrow = w.assets().Find("arrow", AssetKind::Texture);
    GameObject& pic = w.CreateObject("Pic");
    pic.transform().SetPosition({0.5f, 0, 0});
    pic.AddComponent<GUITexture>([&](GUITexture& g) {
        g.texture = arrow;
        g.pixelInset = {-10, 20, 20, 30};
    });
    AddPanel(w, [&](Gui& g) {
        g.DrawTexture({0, 0, 8, 8}, arrow);
        g.color = Color{0, 1, 0, 1};
        g.DrawTexture({10, 0, 8, 8}, arrow);
    });
    StepWorld(w);
    auto tex = OfKind(w.gui().drawList(), GuiDrawCommand::Kind::Texture);
    ASSERT_EQ(tex.size(), 3u);
    // x is 0.5 * 1280 - 10 = 630. The inset counts from the bottom of the screen: 20 up plus 30
    // high puts the top edge at 50, which is 720 - 50 from above.
    EXPECT_EQ(tex[0].rect, (GuiRect{630, 720 - 50, 20, 30}));
    // The callback had already set green in the Layout pass; white here shows that the tint does
    // not carry over into Repaint.
    EXPECT_EQ(tex[1].color, (GuiColor{1, 1, 1, 1}));
    EXPECT_EQ(tex[2].color, (GuiColor{0, 1, 0, 1}));
}

TEST(GuiLayout, CallsThatDifferBetweenPassesAreReportedOnceAndAnswerEmptyRects) {
    World w;
    MemoryLogSink log;
    w.log().AddSink(&log);
    // Starts as a non-empty rect, so the empty one expected below must have come from GetRect.
    GuiRect got{1, 1, 1, 1};
    AddPanel(w, [&](Gui& g) {
        const bool layout = g.event().type == GuiEventType::Layout;
        // The group is opened in Layout only, so in Repaint GetRect is asked for outside the group
        // it was laid out in.
        if (layout) g.BeginHorizontal();
        got = g.GetRect(10, 10);
        if (layout) g.EndHorizontal();
    });
    // Several frames repeat the mismatch, which is what makes a single warning meaningful.
    StepWorld(w, 3);
    EXPECT_EQ(got, GuiRect{});
    int warnings = 0;
    for (auto& l : log.lines)
        warnings += l.text.find("differs between its Layout and Repaint") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}
