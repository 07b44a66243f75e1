// Frame passes a component class declares: an override that calls the base hook keeps being
// called, a component taken out of a pass and back in keeps its place in creation order, and a
// derived class takes part in its base's passes.
#include "HostWorld.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Counts its frame calls, each override ending in the base class's hook.
class Habitual : public Behaviour {
    GLOAM_COMPONENT(Habitual)
    static constexpr FramePass kPasses =
        FramePass::Update | FramePass::FixedUpdate | FramePass::OnGUI;

public:
    int updates = 0, fixedUpdates = 0, guis = 0;
    void Update() override {
        ++updates;
        Behaviour::Update();
    }
    void FixedUpdate() override {
        ++fixedUpdates;
        Behaviour::FixedUpdate();
    }
    void OnGUI() override {
        if (world().gui().event().type == GuiEventType::Repaint) ++guis;
        Behaviour::OnGUI();
    }
};

// A derived class that adds nothing to the passes it inherits.
class Inheriting : public Recorder {
    GLOAM_COMPONENT(Inheriting)
};

} // namespace

TEST(FramePass, AnOverrideCallingTheBaseHookIsCalledEveryFrame) {
    World w;
    Habitual& h = w.CreateObject("H").AddComponent<Habitual>();
    StepWorld(w, 5);
    // Start runs before the first Update, and the first frame's fixed step comes before it.
    EXPECT_EQ(h.updates, 5);
    EXPECT_EQ(h.fixedUpdates, 4);
    EXPECT_EQ(h.guis, 5);
}

TEST(FramePass, SwitchedPassesTakeEffectFromTheNextPassAndKeepCreationOrder) {
    struct Case {
        const char* name;
        std::function<void(Recorder&)> onBUpdate; // what B does in each of its updates
        std::vector<std::string> frame2, frame3;
    };
    const std::vector<Case> cases = {
        {"taken out in its own update",
         [](Recorder& r) { r.SetPass(FramePass::Update, false); },
         {"A.Update", "C.Update"},
         {"A.Update", "C.Update"}},
        {"out and back in within one update",
         [](Recorder& r) {
             r.SetPass(FramePass::Update, false);
             r.SetPass(FramePass::Update, true);
         },
         {"A.Update", "B.Update", "C.Update"},
         {"A.Update", "B.Update", "C.Update"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        World w;
        std::vector<std::string> timeline;
        AddRecorder(w.CreateObject("A"), timeline, "A");
        Recorder& b = AddRecorder(w.CreateObject("B"), timeline, "B");
        AddRecorder(w.CreateObject("C"), timeline, "C");
        StepWorld(w);
        b.onUpdate = tc.onBUpdate;
        StepWorld(w);
        b.onUpdate = nullptr;
        timeline.clear();
        StepWorld(w);
        EXPECT_EQ(timeline, tc.frame2);
        timeline.clear();
        StepWorld(w);
        EXPECT_EQ(timeline, tc.frame3);
    }
}

TEST(FramePass, AComponentTakenBackInRunsInItsPlaceFromTheNextFrame) {
    World w;
    std::vector<std::string> timeline;
    Recorder& a = AddRecorder(w.CreateObject("A"), timeline, "A");
    AddRecorder(w.CreateObject("B"), timeline, "B");
    a.SetPass(FramePass::Update, false);
    StepWorld(w, 2);
    // C takes A back in during its update: A runs again from the next frame, before B.
    Recorder& c = AddRecorder(w.CreateObject("C"), timeline, "C");
    c.onUpdate = [&a](Recorder&) { a.SetPass(FramePass::Update, true); };
    timeline.clear();
    StepWorld(w);
    c.onUpdate = nullptr;
    EXPECT_THAT(timeline, ::testing::Contains("B.Update"));
    EXPECT_THAT(timeline, ::testing::Not(::testing::Contains("A.Update")));
    timeline.clear();
    StepWorld(w);
    EXPECT_EQ(timeline, (std::vector<std::string>{"A.Update", "B.Update", "C.Update"}));
    EXPECT_TRUE(a.InPass(FramePass::Update));
}

TEST(FramePass, ADerivedClassTakesPartInItsBasesPasses) {
    World w;
    std::vector<std::string> timeline;
    Inheriting& d = w.CreateObject("D").AddComponent<Inheriting>([&](Inheriting& r) {
        r.timeline = &timeline;
        r.label = "D";
    });
    StepWorld(w, 2);
    EXPECT_EQ(std::count(timeline.begin(), timeline.end(), "D.Update"), 2);
    EXPECT_TRUE(d.InPass(FramePass::Update));
    EXPECT_FALSE(d.InPass(FramePass::OnGUI));
}
