// Weak handles: absent once removed, equal when both absent, throwing when used absent.
#include "HostWorld.h"

using namespace gloam;
using namespace gloam::test;

TEST(Handles, AbsentHandlesCompareEqualWhateverTheyOnceNamed) {
    World w;
    Ref<GameObject> a(&w.CreateObject("A"));
    Ref<GameObject> b(&w.CreateObject("B"));
    // Two handles that name live but different objects are unequal; only their absence makes them
    // equal below.
    EXPECT_NE(a, b);
    w.Destroy(*a);
    w.Destroy(*b);
    StepWorld(w);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Ref<GameObject>{});
    EXPECT_EQ(a, nullptr);
    EXPECT_THROW(a->name(), MissingReference);
}

TEST(Handles, ASlotReusedByANewObjectDoesNotReviveAnOldHandle) {
    World w;
    Ref<GameObject> old(&w.CreateObject("Old"));
    w.Destroy(*old);
    StepWorld(w);
    GameObject& fresh = w.CreateObject("Fresh");
    // Fresh may have taken the slot Old left, so a handle has to tell apart successive users of
    // one slot.
    EXPECT_TRUE(old.IsAbsent());
    EXPECT_EQ(Ref<GameObject>(&fresh).Get(), &fresh);
}

TEST(Handles, ComponentHandlesConvertToTheirBaseAndGoWithTheirComponent) {
    World w;
    std::vector<std::string> t;
    GameObject& o = w.CreateObject("O");
    Recorder& r = AddRecorder(o, t, "r");
    Ref<Recorder> rr(&r);
    // The base handle is made from the derived one, and both must notice the removal on their own.
    Ref<Component> rc = rr;
    EXPECT_EQ(rc.Get(), &r);
    w.Destroy(r);
    StepWorld(w);
    EXPECT_TRUE(rr.IsAbsent());
    EXPECT_TRUE(rc.IsAbsent());
    // Destroying a component leaves its object in place.
    EXPECT_NE(w.Find("/O"), nullptr);
}
