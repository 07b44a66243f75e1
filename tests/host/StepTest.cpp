// Resumable steps: eager start, game-time waits, frames, and dropping with the owner.
#include "HostWorld.h"

using namespace gloam;
using namespace gloam::test;
using ::testing::ElementsAre;

namespace {
class Stepper : public Behaviour {
    GLOAM_COMPONENT(Stepper)
public:
    std::vector<std::string> log;
    bool busy = false;
    // The name is taken by value so that the coroutine holds its own copy; the caller's temporary
    // is gone by the time the step resumes. busy stays true for as long as the wait lasts.
    Step Wait(std::string name, double seconds) {
        busy = true;
        log.push_back(name + ".begin");
        co_await WaitSeconds{seconds};
        log.push_back(name + ".end");
        busy = false;
    }
    Step Frames(int n) {
        for (int i = 0; i < n; ++i) {
            // Noted before the wait, so the first entry is written by the starting call and the
            // others on later resumes.
            log.push_back("frame " + std::to_string(world().time().frameCount));
            co_await NextFrame{};
        }
    }
};
} // namespace

TEST(Steps, ThePartBeforeTheFirstWaitRunsInsideTheStartingCall) {
    World w;
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    s.StartStep(s.Wait("a", 1));
    EXPECT_TRUE(s.busy);
    EXPECT_THAT(s.log, ElementsAre("a.begin"));
}

TEST(Steps, AWaitCountsGameTimeAndStopsWhileTheTimeScaleIsZero) {
    World w;
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    s.StartStep(s.Wait("a", 0.5));
    StepWorld(w, 4, 0.1); // 0.4 s
    EXPECT_TRUE(s.busy);
    w.time().timeScale = 0;
    // Fifty frames at scale zero add no game time, so the wait stays at 0.4 of its 0.5 seconds,
    // and the single normal frame below completes it.
    StepWorld(w, 50, 0.1);
    EXPECT_TRUE(s.busy);
    w.time().timeScale = 1;
    StepWorld(w, 1, 0.1);
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(w.waitingSteps(), 0u);
}

TEST(Steps, TwoStepsOfOneComponentRunSideBySide) {
    World w;
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    s.StartStep(s.Wait("a", 0.3));
    s.StartStep(s.Wait("b", 0.1));
    // b starts second but waits 0.1 s against 0.3 s, so it ends first; neither holds the other up.
    StepWorld(w, 4, 0.1);
    EXPECT_THAT(s.log, ElementsAre("a.begin", "b.begin", "b.end", "a.end"));
}

TEST(Steps, ANextFrameWaitResumesOncePerFrameStartingWithTheNextOne) {
    World w;
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    StepWorld(w, 1);
    s.StartStep(s.Frames(3));
    StepWorld(w, 3);
    // One frame has passed before the start, so "frame 1" is written inside StartStep. The next
    // two frames add one entry each, and the third only ends the loop.
    EXPECT_THAT(s.log, ElementsAre("frame 1", "frame 2", "frame 3"));
}

TEST(Steps, DeactivatingOrDestroyingTheOwnerDropsItsSteps) {
    for (bool destroy : {false, true}) {
        World w;
        GameObject& o = w.CreateObject("S");
        Stepper& s = o.AddComponent<Stepper>();
        s.StartStep(s.Wait("a", 0.2));
        // Read only in the branch that deactivates; when the object is destroyed, the log goes
        // with its component.
        std::vector<std::string>* log = &s.log;
        if (destroy) {
            w.Destroy(o);
            StepWorld(w, 1, 0.1);
        } else {
            o.SetActive(false);
            StepWorld(w, 5, 0.1);
            EXPECT_THAT(*log, ElementsAre("a.begin"));
            // Reactivating must not bring the step back: it was dropped, not paused, and far more
            // than its 0.2 s passes afterwards.
            o.SetActive(true);
            StepWorld(w, 5, 0.1);
            EXPECT_THAT(*log, ElementsAre("a.begin"));
        }
        EXPECT_EQ(w.waitingSteps(), 0u) << (destroy ? "destroyed" : "deactivated");
    }
}

TEST(Steps, DisablingTheComponentDoesNotCancelItsSteps) {
    World w;
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    s.StartStep(s.Wait("a", 0.1));
    // Unlike deactivating the object, this leaves the wait running, and a.end arrives as usual.
    s.SetEnabled(false);
    StepWorld(w, 2, 0.1);
    EXPECT_THAT(s.log, ElementsAre("a.begin", "a.end"));
}

TEST(Steps, AOneSecondWaitAtSixtyFramesASecondResumesOnTheSixtiethFrame) {
    World w;
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    s.StartStep(s.Wait("a", 1.0));
    StepWorld(w, 59, 1.0 / 60.0);
    // Sixty additions of a rounded 1/60 need not give exactly 1.0, so the wait must allow for
    // rounding: still waiting after 59 frames, done after 60, not 61.
    EXPECT_TRUE(s.busy);
    StepWorld(w, 1, 1.0 / 60.0);
    EXPECT_FALSE(s.busy);
}

namespace {
// Deactivates its own object one frame in, then reaches another wait before it returns.
class SelfDeactivator : public Behaviour {
    GLOAM_COMPONENT(SelfDeactivator)
public:
    Step Run() {
        // Moves the deactivation into a resume, so the step's owner drops its steps while this one
        // is running.
        co_await NextFrame{};
        gameObject().SetActive(false);
        // Reached after the step was already dropped. This wait must not be kept, or it would come
        // due with no step of its own to resume.
        co_await WaitSeconds{0.3};
    }
};
} // namespace

TEST(Steps, AStepThatDeactivatesItsOwnObjectLeavesNoWaitBehindForTheNextStep) {
    World w;
    SelfDeactivator& quitter = w.CreateObject("Quitter").AddComponent<SelfDeactivator>();
    Stepper& s = w.CreateObject("S").AddComponent<Stepper>();
    quitter.StartStep(quitter.Run());
    StepWorld(w, 2, 0.1); // the step ran, deactivated its object and was dropped
    EXPECT_EQ(w.waitingSteps(), 0u);
    s.StartStep(s.Wait("a", 1.0));
    // Half a second covers the dropped step's 0.3 s but not the 1.0 s of the new one, so an early
    // a.end would show that the old wait was still active.
    StepWorld(w, 5, 0.1);
    EXPECT_THAT(s.log, ElementsAre("a.begin")) << "resumed by the dropped step's wait";
    // Brings the total to 1.1 s, past the new step's own wait, which must still work.
    StepWorld(w, 6, 0.1);
    EXPECT_THAT(s.log, ElementsAre("a.begin", "a.end"));
}
