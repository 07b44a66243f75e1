// Contacts of sleeping bodies: a stack and a crate in a zone fall asleep; their pairs stay in
// touch with no new events while nothing changes, and every change to one side (moved away,
// removed, pushed, hit) gives the events it would give an awake pair. And bodies that enter the
// world in one large batch.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "PhysicsTestHelpers.h"

namespace gloam::test {
namespace {

// A floor, crate `low` with crate `high` on top, and crate `boxed` resting inside a zone.
struct SleepingScene {
    PhysicsWorld world;
    ShapeId floor, zone, lowBox, highBox, boxedBox;
    BodyId low, high, boxed;

    // The crates are created already at rest height: low spans y = 0 to 1 and high spans 1 to 2.
    // The zone covers x = 4 to 6 and y = 0 to 2, so boxed, at x = 4.5 to 5.5, lies fully inside it
    // while standing on the floor.
    SleepingScene() {
        floor = AddFloor(world);
        zone = world.AddShape(NoBody, Box({2, 2, 2}, At({5, 1, 0}), 0, true));
        low = world.CreateBody(Dynamic({0, 0.5f, 0}));
        lowBox = world.AddShape(low, Box({1, 1, 1}));
        high = world.CreateBody(Dynamic({0, 1.5f, 0}));
        highBox = world.AddShape(high, Box({1, 1, 1}));
        boxed = world.CreateBody(Dynamic({5, 0.5f, 0}));
        boxedBox = world.AddShape(boxed, Box({1, 1, 1}));
    }
};

// Events over some steps, by type and the unordered pair of shapes they name.
using Tally = std::map<std::pair<ContactEventType, std::pair<ShapeId, ShapeId>>, int>;

// Reads the events after every single step, since the world's list covers only the last one.
// Counts are added to the tally passed in, which is not cleared, so callers choose the period to
// count by starting a new Tally.
void StepAndTally(PhysicsWorld& world, int steps, Tally& tally) {
    for (int i = 0; i < steps; ++i) {
        EXPECT_TRUE(world.Step(kDt));
        for (const ContactEvent& e : world.ContactEvents()) {
            // Sorting the two ids gives a pair the same key whichever side each shape was reported
            // on.
            const ShapeId x = std::min(e.a.shape, e.b.shape), y = std::max(e.a.shape, e.b.shape);
            ++tally[{e.type, {x, y}}];
        }
    }
}

// Sorts the ids as StepAndTally does, so the arguments may come in either order. A pair that was
// never reported counts as 0.
int Count(const Tally& tally, ContactEventType type, ShapeId a, ShapeId b) {
    auto it = tally.find({type, {std::min(a, b), std::max(a, b)}});
    return it == tally.end() ? 0 : it->second;
}

int CountAll(const Tally& tally, ContactEventType type) {
    int n = 0;
    for (const auto& [key, count] : tally)
        if (key.first == type) n += count;
    return n;
}

// 200 steps of 0.02 s are 4 s of simulated time, long enough for the crates to fall asleep, which
// the tests assert before they go on.
constexpr int kSettle = 200;
constexpr int kAfter = 60; // steps watched after a change

TEST(PhysicsSleepingContacts, SleepingPairsStayInTouchAndTriggersKeepStaying) {
    SleepingScene s;
    Tally settling;
    StepAndTally(s.world, kSettle, settling);
    // If a crate were still awake, the checks below would say nothing about sleeping pairs, so the
    // test stops here.
    ASSERT_TRUE(s.world.IsSleeping(s.low) && s.world.IsSleeping(s.high) &&
                s.world.IsSleeping(s.boxed));
    EXPECT_EQ(Count(settling, ContactEventType::CollisionEnter, s.lowBox, s.floor), 1);
    EXPECT_EQ(Count(settling, ContactEventType::CollisionEnter, s.lowBox, s.highBox), 1);
    EXPECT_EQ(CountAll(settling, ContactEventType::CollisionExit), 0);

    // A new tally leaves out the enters from settling and counts only the steps spent asleep.
    Tally asleep;
    StepAndTally(s.world, 100, asleep);
    EXPECT_EQ(CountAll(asleep, ContactEventType::CollisionEnter), 0);
    EXPECT_EQ(CountAll(asleep, ContactEventType::CollisionExit), 0);
    EXPECT_EQ(CountAll(asleep, ContactEventType::TriggerExit), 0);
    // One stay for each of the 100 steps: a trigger pair goes on reporting while the body inside
    // it sleeps.
    EXPECT_EQ(Count(asleep, ContactEventType::TriggerStay, s.zone, s.boxedBox), 100);
    EXPECT_TRUE(s.world.IsSleeping(s.boxed));
}

// What each change to the sleeping scene must give over the following steps.
struct Change {
    std::string name;
    // Runs once, after the scene has settled and before the watched steps.
    std::function<void(SleepingScene&)> apply;
    // Gets the events of the kAfter steps that follow the change, without those from settling.
    std::function<void(SleepingScene&, const Tally&)> check;
};

// Each change gets its own scene, settled from the start, so no change sees the effects of an
// earlier one.
TEST(PhysicsSleepingContacts, ChangingEitherSideOfASleepingPairGivesItsEvents) {
    const Change changes[] = {
        {"the floor is moved away",
         [](SleepingScene& s) {
             EXPECT_TRUE(s.world.SetStaticShapePose(s.floor, At({0, -50, 0})));
         },
         [](SleepingScene& s, const Tally& t) {
             // Both crates that stood on the floor must lose it, though neither of them was
             // touched directly. The two stacked crates fall together, so their own pair stays.
             // The floor's top is now at y = -49.5, too far down to be reached in the 1.2 s
             // watched, so no enter may appear.
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.floor), 1);
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.boxedBox, s.floor), 1);
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.highBox), 0);
             EXPECT_EQ(CountAll(t, ContactEventType::CollisionEnter), 0);
         }},
        {"the zone is moved away",
         [](SleepingScene& s) {
             EXPECT_TRUE(s.world.SetStaticShapePose(s.zone, At({20, 1, 0})));
         },
         [](SleepingScene& s, const Tally& t) {
             // The exit takes the place of the stay: from the first step after the move the pair
             // is no longer reported as staying.
             EXPECT_EQ(Count(t, ContactEventType::TriggerExit, s.zone, s.boxedBox), 1);
             EXPECT_EQ(Count(t, ContactEventType::TriggerStay, s.zone, s.boxedBox), 0);
         }},
        {"the lower crate loses its box",
         [](SleepingScene& s) { EXPECT_TRUE(s.world.RemoveShape(s.lowBox)); },
         [](SleepingScene& s, const Tally& t) {
             // The exits still name the removed shape, although its id is stale by the time they
             // are reported. Its two contacts end once each, and the unrelated pair in the zone
             // goes on with one stay per step.
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.floor), 1);
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.highBox), 1);
             EXPECT_EQ(Count(t, ContactEventType::TriggerStay, s.zone, s.boxedBox), kAfter);
         }},
        {"the top crate is knocked off",
         [](SleepingScene& s) {
             EXPECT_TRUE(s.world.AddForce(s.high, {5, 0, 0}, ForceMode::VelocityChange));
         },
         [](SleepingScene& s, const Tally& t) {
             // It may scrape the lower one as it goes, but leaves it in the end.
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.highBox),
                       Count(t, ContactEventType::CollisionEnter, s.lowBox, s.highBox) + 1);
             // These checks follow the crate to the floor. The equation above holds because the
             // pair starts in touch and ends apart: with no scrape there are 0 enters and 1 exit,
             // with one scrape 1 enter and 2 exits.
             EXPECT_GE(Count(t, ContactEventType::CollisionEnter, s.highBox, s.floor), 1);
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.floor), 0);
             // The lower crate ends at x = 0.5 and the upper one is 0.5 from centre to side, so
             // past x = 1 it has cleared the edge. A centre below y = 1 shows that it has dropped
             // from its old height of 1.5.
             EXPECT_GT(s.world.GetPose(s.high).position.x, 1.0f);
             EXPECT_LT(s.world.GetPose(s.high).position.y, 1.0f);
         }},
        {"a ball lands on the stack",
         [](SleepingScene& s) {
             // The ball's lowest point is at 3.75 and the stack's top at 2, so it falls 1.75
             // before it lands, within the watched steps.
             const BodyId ball = s.world.CreateBody(Dynamic({0, 4, 0}));
             EXPECT_TRUE(s.world.AddShape(ball, Sphere(0.25f)).IsSet());
         },
         [](SleepingScene& s, const Tally& t) {
             EXPECT_GE(CountAll(t, ContactEventType::CollisionEnter), 1) << "the ball's hit";
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.highBox), 0);
             EXPECT_EQ(Count(t, ContactEventType::CollisionExit, s.lowBox, s.floor), 0);
             EXPECT_EQ(Count(t, ContactEventType::TriggerStay, s.zone, s.boxedBox), kAfter);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SleepingScene s;
        Tally settling;
        StepAndTally(s.world, kSettle, settling);
        // The change must meet a sleeping stack, so a scene that did not settle ends the test
        // before it is applied.
        ASSERT_TRUE(s.world.IsSleeping(s.low) && s.world.IsSleeping(s.high));
        change.apply(s);
        Tally after;
        StepAndTally(s.world, kAfter, after);
        change.check(s, after);
    }
}

TEST(PhysicsSleepingContacts, AHitWakesTheStackAndItsPairsStayInTouch) {
    SleepingScene s;
    Tally settling;
    StepAndTally(s.world, kSettle, settling);
    ASSERT_TRUE(s.world.IsSleeping(s.high));
    // The ball has five times the crate's mass and starts only 0.25 above it, with its lowest
    // point at 2.25. It lands 0.3 off centre, still well within the crate's top.
    const BodyId ball = s.world.CreateBody(Dynamic({0.3f, 2.5f, 0}, 5.0f));
    const ShapeId ballShape = s.world.AddShape(ball, Sphere(0.25f));
    bool woke = false;
    Tally after;
    // Stepping one at a time lets the sleep state be read after each step. A check after all 40
    // could miss a crate that woke and fell asleep again.
    for (int i = 0; i < 40; ++i) {
        StepAndTally(s.world, 1, after);
        woke = woke || !s.world.IsSleeping(s.high);
    }
    EXPECT_TRUE(woke) << "the hit wakes the crate it lands on";
    EXPECT_GE(Count(after, ContactEventType::CollisionEnter, ballShape, s.highBox), 1);
    EXPECT_EQ(Count(after, ContactEventType::CollisionExit, s.lowBox, s.highBox), 0);
    // With no exit and no enter, the pair has lived through the waking and was not dropped and
    // made anew.
    EXPECT_EQ(Count(after, ContactEventType::CollisionEnter, s.lowBox, s.highBox), 0);
    // Once everything sleeps again, nothing more is said.
    Tally later;
    // These 6 s only give the scene time to come to rest. Their events go into a tally that is not
    // checked.
    StepAndTally(s.world, 300, later);
    Tally quiet;
    StepAndTally(s.world, 50, quiet);
    EXPECT_EQ(CountAll(quiet, ContactEventType::CollisionEnter), 0);
    EXPECT_EQ(CountAll(quiet, ContactEventType::CollisionExit), 0);
}

// A large batch of bodies enters the world at once before the first step: queries already see
// them, every crate lands once, and removing some of them afterwards leaves the rest in place.
TEST(PhysicsBatchEntry, AThousandCratesAddedAtOnceAreSeenLandOnceAndCanBeRemoved) {
    PhysicsWorld world;
    const ShapeId floor = AddFloor(world);
    constexpr int kSide = 34; // 1,156 crates, more than one batch's worth
    std::vector<BodyId> crates;
    std::vector<ShapeId> boxes;
    for (int i = 0; i < kSide * kSide; ++i) {
        // Crates stand 1 apart and are 0.5 wide, so neighbours never touch and the floor is their
        // only contact. The grid runs from -17 to 16, inside the floor's 20 either way. Index 35
        // is column 1, row 1, at (-16, -16).
        const float x = -17.0f + static_cast<float>(i % kSide),
                    z = -17.0f + static_cast<float>(i / kSide);
        // The underside starts at 0.3 - 0.25 = 0.05 above the floor, so every crate has to fall
        // and its enter comes from a step.
        crates.push_back(world.CreateBody(Dynamic({x, 0.3f, z})));
        boxes.push_back(world.AddShape(crates.back(), Box({0.5f, 0.5f, 0.5f})));
    }
    // Cast straight down over crate 0 before any step. The floor is within reach too, so a crate
    // that queries did not know yet would show as a hit on the floor.
    const auto hit = world.Raycast({-17, 5, -17}, {0, -1, 0}, 10, kAllLayers);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->shape, boxes[0]);

    std::map<ShapeId, int> landed;
    for (int step = 0; step < 60; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        for (const ContactEvent& e : EventsOf(world, ContactEventType::CollisionEnter))
            ++landed[e.a.shape == floor ? e.b.shape : e.a.shape];
        EXPECT_EQ(CountOf(world, ContactEventType::CollisionExit), 0);
    }
    // As many entries as boxes means that each crate has landed; the counts of 1 then show that
    // none bounced off and landed again.
    ASSERT_EQ(landed.size(), boxes.size());
    for (const auto& [box, count] : landed)
        EXPECT_EQ(count, 1);

    // Destroys every second crate, 578 of 1,156. Each one rested on the floor, so each owes
    // exactly one exit, summed over the steps because they need not all arrive in the same one.
    for (std::size_t i = 0; i < crates.size(); i += 2)
        ASSERT_TRUE(world.DestroyBody(crates[i]));
    int exits = 0;
    for (int step = 0; step < 20; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        exits += CountOf(world, ContactEventType::CollisionExit);
        EXPECT_EQ(CountOf(world, ContactEventType::CollisionEnter), 0);
    }
    EXPECT_EQ(exits, static_cast<int>(crates.size() / 2));
    // The survivors must still rest at half their height, 0.25, undisturbed by the removals.
    for (std::size_t i = 1; i < crates.size(); i += 2)
        EXPECT_NEAR(world.GetPose(crates[i]).position.y, 0.25f, 0.02f);
}

} // namespace
} // namespace gloam::test
