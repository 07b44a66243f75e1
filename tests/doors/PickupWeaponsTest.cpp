// The weapon pickup reached by name: shows one object, hides the other, and removes both after
// 0.4 seconds of game time.
#include "doors/PickupWeapons.h"
#include "DoorScenes.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Holds one running scene for a test: a Pickup object with two children, OnFloor under the
// component's "weapon" handle and InHand under "weapon1". Run has to succeed before Pickup or Find
// is used, since both look things up in the started world.
struct PickupGame {
    TestGame g{RegisterDoors};
    bool Run(bool weapon1Active, bool weaponActive, json settings = json::object()) {
        json pickup = {{"type", "PickupWeapons"},
                       {"weapon", "/Pickup/OnFloor"},
                       {"weapon1", "/Pickup/InHand"}};
        // Applied after the defaults, so a test can replace a handle; {"weapon", nullptr} leaves
        // that one unset.
        for (auto& [k, v] : settings.items())
            pickup[k] = v;
        g.Scene("S",
                json::array({{{"name", "Pickup"},
                              {"components", json::array({pickup})},
                              {"children",
                               json::array({{{"name", "InHand"}, {"active", weapon1Active}},
                                            {{"name", "OnFloor"}, {"active", weaponActive}}})}}}));
        if (!g.Start()) return false;
        g.Step(1);
        return true;
    }
    // Goes through the world's call by name, so the test also depends on the component answering
    // to "PickupWeapon".
    void Pickup() { g.world().Call(g.Obj("/Pickup"), "PickupWeapon"); }
    // Finds inactive objects too, so a null answer means the object was removed and not just
    // hidden.
    GameObject* Find(const std::string& path) { return g.world().Find(path); }
};

TEST(PickupWeapons, ShowsTheHeldWeaponHidesTheOtherAndRemovesBothWhateverTheyWereBefore) {
    for (const bool inHand : {false, true}) {
        for (const bool onFloor : {false, true}) {
            SCOPED_TRACE(std::string("held weapon ") + (inHand ? "active" : "inactive") +
                         ", floor weapon " + (onFloor ? "active" : "inactive"));
            PickupGame p;
            ASSERT_TRUE(p.Run(inHand, onFloor)) << p.g.ProblemText();
            p.Pickup();
            ASSERT_NE(p.Find("/Pickup/InHand"), nullptr);
            EXPECT_TRUE(p.Find("/Pickup/InHand")->activeSelf());
            EXPECT_FALSE(p.Find("/Pickup/OnFloor")->activeSelf());
            // Longer than the 0.4 second hold, so both objects must be gone by now.
            p.g.StepSeconds(0.5);
            EXPECT_EQ(p.Find("/Pickup/InHand"), nullptr);
            EXPECT_EQ(p.Find("/Pickup/OnFloor"), nullptr);
            EXPECT_EQ(p.g.Count("destroy"), 2u);
        }
    }
}

TEST(PickupWeapons, TheHeldWeaponShowsForFourTenthsOfGameTimeAndThePauseDoesNotCount) {
    PickupGame p;
    ASSERT_TRUE(p.Run(false, true));
    p.Pickup();
    p.g.world().time().timeScale = 0;
    // Two seconds of stepping is five times the hold, so a wait that ran on real time would have
    // ended here.
    p.g.StepSeconds(2);
    ASSERT_NE(p.Find("/Pickup/InHand"), nullptr) << "the wait stands still while time is stopped";
    EXPECT_TRUE(p.Find("/Pickup/InHand")->activeSelf());
    p.g.world().time().timeScale = 1;
    // Stops at 0.35 s of the 0.4 s hold; the 0.1 s step below then crosses the end at 0.45 s.
    p.g.StepSeconds(PickupWeapons::kHoldSeconds - 0.05);
    ASSERT_NE(p.Find("/Pickup/InHand"), nullptr);
    p.g.StepSeconds(0.1);
    EXPECT_EQ(p.Find("/Pickup/InHand"), nullptr);
    // In game time, from being shown to being removed.
    auto shown = p.g.Events("active", {{"obj", "/Pickup/InHand"}, {"value", true}});
    auto gone = p.g.Events("destroy", {{"obj", "/Pickup/InHand"}});
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(gone.size(), 1u);
    // The removal falls in the first frame at or past the end of the wait, so it may come up to
    // one 1/60 s frame late.
    EXPECT_NEAR(gone[0]["gt"].get<double>() - shown[0]["gt"].get<double>(),
                PickupWeapons::kHoldSeconds, 1.0 / 60 + 1e-6);
}

TEST(PickupWeapons, ASecondPickupDuringTheWaitRepeatsTheShowingAndTheFirstToFinishRemoves) {
    PickupGame p;
    ASSERT_TRUE(p.Run(false, true));
    p.Pickup();
    p.g.StepSeconds(0.2);
    p.Pickup();
    // Now 0.45 s after the first pickup but 0.25 s after the second, so the removal must come from
    // the first wait.
    p.g.StepSeconds(0.25);
    EXPECT_EQ(p.Find("/Pickup/InHand"), nullptr);
    // The second wait ends in this stretch, at 0.6 s, and finds both objects already gone; it must
    // neither destroy again nor log anything.
    p.g.StepSeconds(0.5);
    EXPECT_EQ(p.g.Count("destroy", {{"obj", "/Pickup/InHand"}}), 1u);
    EXPECT_EQ(p.g.Count("destroy", {{"obj", "/Pickup/OnFloor"}}), 1u);
    EXPECT_EQ(p.g.log().CountLevel(LogLevel::Error), 0);
    EXPECT_EQ(p.g.log().CountLevel(LogLevel::Warning), 0);
}

TEST(PickupWeapons, AnUnsetWeaponIsReportedAndTheOtherStillGoes) {
    PickupGame p;
    ASSERT_TRUE(p.Run(false, true, {{"weapon", nullptr}}));
    p.Pickup();
    p.g.StepSeconds(0.5);
    // One warning covers the call and the wait after it. It must also be the last line logged,
    // because the text is read from the back of the log.
    ASSERT_EQ(p.g.log().CountLevel(LogLevel::Warning), 1);
    EXPECT_THAT(p.g.log().lines.back().text, ::testing::HasSubstr("/Pickup"));
    EXPECT_THAT(p.g.log().lines.back().text, ::testing::HasSubstr("weapon is unset"));
    EXPECT_EQ(p.Find("/Pickup/InHand"), nullptr);
    ASSERT_NE(p.Find("/Pickup/OnFloor"), nullptr);
}

} // namespace
