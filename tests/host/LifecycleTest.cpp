// Lifecycle order, activation, removal at the end of the frame, and faults kept inside
// the component that raised them.
#include "HostWorld.h"
#include "host/driver/WorldDriver.h"

using namespace gloam;
using namespace gloam::test;
using ::testing::ElementsAre;

// The tests build small object trees in a World, step them by whole frames and check which
// callbacks ran, in what order, and what is left. HidesItself and ClingsOn change the tree from
// inside their own callbacks, so activation and removal are also checked while they are under way.
// Ref handles tell whether an object is gone, as a plain reference may not be used after its
// removal.
TEST(Lifecycle, AwakeAndOnEnableAtCreationStartBeforeTheFirstUpdate) {
    World w;
    std::vector<std::string> t;
    AddRecorder(w.CreateObject("A"), t, "a");
    EXPECT_THAT(t, ElementsAre("a.Awake", "a.OnEnable"));
    // Two frames separate what happens once from what repeats: one Start, two Updates.
    StepWorld(w, 2);
    EXPECT_THAT(t, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.Update"));
}

TEST(Lifecycle, AnObjectSpawnedDuringUpdateStartsBeforeItsFirstUpdateNextFrame) {
    World w;
    std::vector<std::string> t;
    bool spawned = false;
    Recorder& a = AddRecorder(w.CreateObject("A"), t, "a");
    a.onUpdate = [&](Recorder&) {
        // A updates again in the second frame; without the flag it would spawn another B there and
        // add a second b.Awake and b.OnEnable.
        if (spawned) return;
        spawned = true;
        AddRecorder(w.CreateObject("B"), t, "b");
    };
    StepWorld(w);
    EXPECT_THAT(
        t, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "b.Awake", "b.OnEnable"));
    t.clear();
    StepWorld(w);
    // b.Start comes ahead of a.Update although A is the older object: waiting starts run before
    // the frame's updates.
    EXPECT_THAT(t, ElementsAre("b.Start", "a.Update", "b.Update"));
}

TEST(Lifecycle, InactiveObjectsWaitForActivationBeforeAwakeAndStart) {
    World w;
    std::vector<std::string> t;
    GameObject& parent = w.CreateObject("P");
    parent.SetActive(false);
    GameObject& child = w.CreateObject("C", &parent.transform());
    AddRecorder(child, t, "c");
    StepWorld(w);
    EXPECT_TRUE(t.empty());
    EXPECT_FALSE(child.activeInHierarchy());
    // Awake and OnEnable run within this call, before any further frame, while Start still waits
    // for the next step.
    parent.SetActive(true);
    EXPECT_THAT(t, ElementsAre("c.Awake", "c.OnEnable"));
    StepWorld(w);
    EXPECT_THAT(t, ElementsAre("c.Awake", "c.OnEnable", "c.Start", "c.Update"));
    t.clear();
    parent.SetActive(false);
    StepWorld(w);
    // The frame after deactivation adds no Update, and being switched off does not count as being
    // destroyed.
    EXPECT_THAT(t, ElementsAre("c.OnDisable"));
}

TEST(Lifecycle, DisablingAComponentStopsItsUpdatesAndReenablingDoesNotStartItAgain) {
    World w;
    std::vector<std::string> t;
    Recorder& a = AddRecorder(w.CreateObject("A"), t, "a");
    StepWorld(w);
    a.SetEnabled(false);
    StepWorld(w);
    a.SetEnabled(true);
    StepWorld(w);
    // The middle frame leaves no entry between a.OnDisable and the second a.OnEnable.
    EXPECT_THAT(t, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.OnDisable",
                               "a.OnEnable", "a.Update"));
}

TEST(Lifecycle, RemovalTakesEffectAtTheEndOfTheFrame) {
    World w;
    std::vector<std::string> t;
    GameObject& a = w.CreateObject("A");
    AddRecorder(a, t, "a");
    GameObject& b = w.CreateObject("B");
    AddRecorder(b, t, "b").onUpdate = [&](Recorder&) { w.Destroy(a); };
    // Taken while A still exists; after the step only the handle may be asked about it, not the
    // reference a.
    Ref<GameObject> ra(&a);
    StepWorld(w);
    // a still ran its Update in the frame it was destroyed in, then went.
    EXPECT_THAT(t, ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.Start",
                               "b.Start", "a.Update", "b.Update", "a.OnDisable", "a.OnDestroy"));
    EXPECT_TRUE(ra.IsAbsent());
    EXPECT_EQ(w.Find("/A"), nullptr);
}

TEST(Lifecycle, AFaultInOneComponentIsLoggedAndTheFrameGoesOn) {
    World w;
    MemoryLogSink log;
    w.log().AddSink(&log);
    std::vector<std::string> t;
    Ref<GameObject> gone(&w.CreateObject("Gone"));
    w.Destroy(*gone);
    // This frame completes the removal, so the handle is already absent when A's Update uses it
    // below.
    StepWorld(w);
    AddRecorder(w.CreateObject("A"), t, "a").onUpdate = [&](Recorder&) { gone->SetName("x"); };
    AddRecorder(w.CreateObject("B"), t, "b").onUpdate = [&](Recorder&) {
        throw std::runtime_error("boom");
    };
    // C is added last so that its Update comes after both faults; finding it at the end of the
    // timeline shows that neither stopped the frame.
    AddRecorder(w.CreateObject("C"), t, "c");
    StepWorld(w);
    EXPECT_EQ(t.back(), "c.Update");
    // The message names the user of the dead handle, here /A, its component and the callback, and
    // not the object that was removed.
    EXPECT_TRUE(log.Contains(
        LogLevel::Error,
        "The object of type 'GameObject' has been removed but you are still trying to use it. It "
        "was used on /A (Recorder), in Update."));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom (in Update of Recorder on /B)"));
}

TEST(Lifecycle, DestroyingAParentRemovesItsChildrenAndTheirHandles) {
    World w;
    std::vector<std::string> t;
    GameObject& p = w.CreateObject("P");
    GameObject& c = w.CreateObject("C", &p.transform());
    Ref<Recorder> rc(&AddRecorder(c, t, "c"));
    Ref<Transform> tc(&c.transform());
    w.Destroy(p);
    StepWorld(w);
    EXPECT_TRUE(rc.IsAbsent());
    EXPECT_TRUE(tc.IsAbsent());
    // Only P was passed to Destroy, yet the child's component still gets its OnDestroy.
    EXPECT_EQ(t.back(), "c.OnDestroy");
}

TEST(Lifecycle, RemovalsQueuedForATreeRemovedAtOnceAreForgotten) {
    World w;
    std::vector<std::string> t;
    GameObject& p = w.CreateObject("P");
    GameObject& c = w.CreateObject("C", &p.transform());
    Recorder& r = AddRecorder(w.CreateObject("D", &c.transform()), t, "d");
    // Two removals are queued at different depths below P: the object C, and a component on D, C's
    // child. Both targets go with P before the queue is worked through at the end of the frame.
    w.Destroy(c);
    w.Destroy(r);
    WorldDriver(w).DestroyImmediate(p); // a scene replaced in the middle of the frame
    StepWorld(w);
    EXPECT_EQ(t.back(), "d.OnDestroy");
    // A count of 2 would mean that a queued removal ran again on a component already destroyed
    // with P.
    EXPECT_EQ(std::count(t.begin(), t.end(), "d.OnDestroy"), 1);
    EXPECT_TRUE(w.roots().empty());
}

namespace {
// Switches its own object off from Awake or OnEnable, as a "hidden until called" part does.
class HidesItself : public Behaviour {
    GLOAM_COMPONENT(HidesItself)
public:
    // Picks the one callback that hides the object. It is set during setup, as Awake already reads
    // it.
    bool inAwake = false;
    void Awake() override {
        if (inAwake) gameObject().SetActive(false);
    }
    void OnEnable() override {
        if (!inAwake) gameObject().SetActive(false);
    }
};
} // namespace

TEST(Lifecycle, AnObjectThatSwitchesItselfOffWhileBeingActivatedKeepsItsChildrenInactive) {
    for (bool inAwake : {true, false}) {
        SCOPED_TRACE(inAwake ? "from Awake" : "from OnEnable");
        World w;
        std::vector<std::string> t;
        GameObject& parent = w.CreateObject("P");
        // P starts inactive so that HidesItself gets no callback while the tree is built. It then
        // acts in the middle of SetActive(true), when P's activation has begun and the child has
        // yet to be woken.
        parent.SetActive(false);
        parent.AddComponent<HidesItself>([&](HidesItself& h) { h.inAwake = inAwake; });
        GameObject& child = w.CreateObject("C", &parent.transform());
        AddRecorder(child, t, "c");
        parent.SetActive(true);
        EXPECT_FALSE(parent.activeInHierarchy());
        EXPECT_FALSE(child.activeInHierarchy());
        StepWorld(w);
        // The child must not even get Awake. The message is built only on failure, when t has an
        // entry, so front() is not called on an empty vector.
        EXPECT_TRUE(t.empty()) << t.front();
    }
}

namespace {
// On its way out, either leaves its object behind at the root or hangs a new child on it.
class ClingsOn : public Behaviour {
    GLOAM_COMPONENT(ClingsOn)
public:
    bool detach = false;
    bool inDisable = false;
    // Points to a handle owned by the test and is written only when detach is false.
    Ref<GameObject>* late = nullptr;
    // Runs from just one of the two callbacks, chosen by inDisable, so each case disturbs the
    // removal at a single point.
    void Act() {
        if (detach)
            transform().SetParent(nullptr);
        else
            *late = &world().CreateObject("Late", &transform());
    }
    void OnDisable() override {
        if (inDisable) Act();
    }
    void OnDestroy() override {
        if (!inDisable) Act();
    }
};
} // namespace

TEST(Lifecycle, ATreeBeingRemovedCanNeitherLoseNorGainObjectsFromItsCallbacks) {
    for (bool detach : {true, false})
        for (bool inDisable : {true, false}) {
            SCOPED_TRACE(std::string(detach ? "detaching" : "adding a child") + " in " +
                         (inDisable ? "OnDisable" : "OnDestroy"));
            World w;
            GameObject& p = w.CreateObject("P");
            GameObject& c = w.CreateObject("C", &p.transform());
            Ref<GameObject> late;
            c.AddComponent<ClingsOn>([&](ClingsOn& k) {
                k.detach = detach;
                k.inDisable = inDisable;
                k.late = &late;
            });
            w.Destroy(p);
            // The second frame gives anything that slipped out of the first frame's removal a
            // chance to show up.
            StepWorld(w, 2);
            size_t left = 0;
            // A leftover object is counted and also asked for its path, which names its ancestors,
            // so it is used as well as seen.
            w.ForEachObject([&](GameObject& o) { ++left, (void)o.Path(); });
            EXPECT_EQ(w.roots().size(), 0u);
            EXPECT_EQ(left, 0u);
            // In the detaching cases late is never assigned, so this also relies on an empty Ref
            // counting as absent.
            EXPECT_TRUE(late.IsAbsent());
        }
}
