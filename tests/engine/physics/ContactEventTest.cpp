// Trigger enter/stay/exit and collision begin events, step by step.
#include <gtest/gtest.h>

#include <string>

#include "PhysicsTestHelpers.h"

namespace gloam::test {
namespace {

// One letter per step for the trigger events the shape received as the trigger side:
// E enter, S stay, X exit, '.' nothing. More than one event in a step shows as '*'.
char TriggerLetter(const PhysicsWorld& world, ShapeId trigger) {
    // The world holds the events of its latest step only, so this has to be called once after each
    // step or a letter is lost.
    const int enter = CountOf(world, ContactEventType::TriggerEnter, trigger);
    const int stay = CountOf(world, ContactEventType::TriggerStay, trigger);
    const int exit = CountOf(world, ContactEventType::TriggerExit, trigger);
    // This comes first because the line below would otherwise show an enter and hide a second
    // event in the same step.
    if (enter + stay + exit > 1) return '*';
    return enter ? 'E' : stay ? 'S' : exit ? 'X' : '.';
}

TEST(PhysicsTriggers, AKinematicBallMovingThroughAStaticZoneEntersStaysEveryStepAndExits) {
    PhysicsWorld world;
    // The zone spans x -1..1; the ball (radius 0.5) overlaps it while its centre is within
    // -1.5..1.5. It moves a quarter metre per step from x = -3.1.
    const ShapeId zone = world.AddShape(NoBody, Box({2, 2, 2}, At({0, 0, 0}), 0, true));
    // The start at -3.1 keeps the centre off the exact edges of the overlap: it goes from -1.6 to
    // -1.35 on the way in and from 1.4 to 1.65 on the way out, so rounding can't shift a letter.
    const BodyId player = world.CreateBody(Kinematic({-3.1f, 0, 0}));
    const ShapeId ball = world.AddShape(player, Sphere(0.5f));

    std::string timeline;
    for (int step = 1; step <= 24; ++step) {
        // Each target is computed from the start and not from the last pose, so no error builds up
        // over the 24 steps.
        EXPECT_TRUE(world.MoveKinematic(player, At({-3.1f + 0.25f * step, 0, 0})));
        EXPECT_TRUE(world.Step(kDt));
        timeline += TriggerLetter(world, zone);
        for (const ContactEvent& e : world.ContactEvents()) {
            // In a trigger event the trigger is side a and the visitor side b. A shape without a
            // body reports NoBody as its body.
            EXPECT_EQ(e.a.shape, zone);
            EXPECT_EQ(e.b.shape, ball);
            EXPECT_EQ(e.a.body, NoBody);
            EXPECT_EQ(e.b.body, player);
        }
    }
    // Steps 1-6: x = -2.85 .. -1.6, outside. Step 7: x = -1.35, inside. Step 19: x = 1.65, out.
    EXPECT_EQ(timeline, "......ESSSSSSSSSSSX.....");
}

TEST(PhysicsTriggers, ADynamicBallFallingThroughAZoneEntersStaysAndExitsOnce) {
    PhysicsWorld world;
    // The zone spans y 0..2; the ball (radius 0.25) falls from y = 4 with nothing below.
    const ShapeId zone = world.AddShape(NoBody, Box({4, 2, 4}, At({0, 1, 0}), 0, true));
    const BodyId rock = world.CreateBody(Dynamic({0, 4, 0}));
    EXPECT_TRUE(world.AddShape(rock, Sphere(0.25f)).IsSet());

    // The ball overlaps while its centre is between -0.25 and 2.25, the zone's height widened by
    // the radius at both ends.
    auto overlaps = [](float y) { return y - 0.25f < 2.0f && y + 0.25f > 0.0f; };
    // The expected letters are built from the ball's actual heights, because the steps at which it
    // crosses the edges depend on how the fall is integrated.
    std::string timeline, expected;
    bool was = false;
    for (int step = 0; step < 60; ++step) {
        // Events describe the poses the step starts from.
        const bool now = overlaps(world.GetPose(rock).position.y);
        // The first overlapping step gives E, later ones S, and the first step without overlap X.
        // The order of the tests matters, since S is also true on the step of an E.
        expected += now && !was ? 'E' : now ? 'S' : was ? 'X' : '.';
        was = now;
        EXPECT_TRUE(world.Step(kDt));
        timeline += TriggerLetter(world, zone);
    }
    EXPECT_EQ(timeline, expected);
    // The counts guard against an empty success: had the ball missed the zone, both strings would
    // be all dots and still be equal.
    EXPECT_EQ(std::count(timeline.begin(), timeline.end(), 'E'), 1);
    EXPECT_EQ(std::count(timeline.begin(), timeline.end(), 'X'), 1);
    EXPECT_GT(std::count(timeline.begin(), timeline.end(), 'S'), 3);
}

TEST(PhysicsTriggers, DisablingEitherShapeEndsThePairAtOnceWithOneExit) {
    // The pair has to end the same way whichever side goes, the trigger or its visitor.
    for (const bool disableZone : {false, true}) {
        SCOPED_TRACE(disableZone ? "disabling the zone" : "disabling the ball");
        PhysicsWorld world;
        const ShapeId zone = world.AddShape(NoBody, Box({2, 2, 2}, At({0, 0, 0}), 0, true));
        const BodyId player = world.CreateBody(Kinematic({0, 0, 0}));
        const ShapeId ball = world.AddShape(player, Sphere(0.5f));
        const ShapeId disabled = disableZone ? zone : ball;

        std::string timeline;
        // Stepping and recording are tied together so that every step adds exactly one letter and
        // the timeline can be read as a step count.
        auto step = [&] {
            EXPECT_TRUE(world.Step(kDt));
            timeline += TriggerLetter(world, zone);
        };
        step();                                              // E
        step();                                              // S
        EXPECT_TRUE(world.SetShapeEnabled(disabled, false)); // the pair ends now ...
        // The last argument lets the ray hit triggers, so a disabled zone could show up if it were
        // still there. The other shape is still enabled and may be hit, hence the check on the id
        // only.
        const auto hit = world.Raycast({0, 5, 0}, {0, -1, 0}, 10, kAllLayers, true);
        EXPECT_TRUE(!hit || hit->shape != disabled);
        step(); // ... and its exit comes with the next step
        step(); // nothing further
        step();
        // Nothing has moved, so the shapes overlap as before. The pair must still count as new and
        // begin with an enter, not a stay.
        EXPECT_TRUE(world.SetShapeEnabled(disabled, true));
        step(); // E again
        step(); // S
        EXPECT_EQ(timeline, "ESX..ES");
    }
}

TEST(PhysicsTriggers, RemovedShapesAndDestroyedBodiesLeaveWithAnExitNamingWhoTheyWere) {
    PhysicsWorld world;
    ShapeDesc zoneDesc = Box({2, 2, 2}, At({0, 0, 0}), 0, true);
    // The three values differ, so an event that mixes up shape and body, or side a and side b,
    // fails the checks below.
    zoneDesc.userData = 11;
    const ShapeId zone = world.AddShape(NoBody, zoneDesc);
    BodyDesc bodyDesc = Kinematic({0, 0, 0});
    bodyDesc.userData = 22;
    const BodyId player = world.CreateBody(bodyDesc);
    ShapeDesc ballDesc = Sphere(0.5f);
    ballDesc.userData = 33;
    const ShapeId ball = world.AddShape(player, ballDesc);
    // The hat lies inside the zone too, from y = 0.4 to 0.8. It keeps the body in the zone after
    // the ball is removed.
    const ShapeId hat = world.AddShape(player, Sphere(0.2f, At({0, 0.6f, 0})));

    EXPECT_TRUE(world.Step(kDt));
    // Events are counted per shape, not per body: the ball and the hat each enter.
    ASSERT_EQ(CountOf(world, ContactEventType::TriggerEnter, zone), 2);
    EXPECT_TRUE(world.RemoveShape(ball));
    EXPECT_TRUE(world.Step(kDt));
    const auto exits = EventsOf(world, ContactEventType::TriggerExit);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].a.shape, zone);
    // The ball no longer exists when this event is made, so its ids and user data must have been
    // kept from before the removal.
    EXPECT_EQ(exits[0].a.shapeUserData, 11u);
    EXPECT_EQ(exits[0].b.shape, ball);
    EXPECT_EQ(exits[0].b.shapeUserData, 33u);
    EXPECT_EQ(exits[0].b.body, player);
    EXPECT_EQ(exits[0].b.bodyUserData, 22u);
    EXPECT_EQ(CountOf(world, ContactEventType::TriggerStay, zone), 1) << "the hat stays";

    EXPECT_TRUE(world.DestroyBody(player));
    // Destroying the body takes its shapes with it at once, while the exit that names the hat
    // comes only with the next step.
    EXPECT_FALSE(world.IsValid(hat));
    EXPECT_TRUE(world.Step(kDt));
    const auto last = EventsOf(world, ContactEventType::TriggerExit);
    // There is one exit and not two, because the ball had its own when it was removed.
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].b.shape, hat);
    EXPECT_EQ(last[0].b.bodyUserData, 22u);
    // One more step shows that the exit is reported once and that no old events stay behind.
    EXPECT_TRUE(world.Step(kDt));
    EXPECT_TRUE(world.ContactEvents().empty());
}

TEST(PhysicsTriggers, ATriggerOnABodyFollowsItAndPushesNothing) {
    PhysicsWorld world;
    const ShapeId floor = AddFloor(world);
    // A crate whose only collider is a trigger falls through the floor, reporting it.
    const BodyId ghost = world.CreateBody(Dynamic({0, 2, 0}));
    // Here the trigger is the shape that moves and the solid floor is the visitor, so the sensor
    // still has to appear as side a.
    const ShapeId sensor = world.AddShape(ghost, Box({1, 1, 1}, {}, 0, true));
    // A ball dropped onto a kinematic platform's trigger, off the floor, falls through it.
    const BodyId platform = world.CreateBody(Kinematic({25, 1, 0}));
    const ShapeId pad = world.AddShape(platform, Box({2, 0.2f, 2}, {}, 0, true));
    const BodyId ball = world.CreateBody(Dynamic({25, 2, 0}));
    EXPECT_TRUE(world.AddShape(ball, Sphere(0.25f)).IsSet());

    int sensorEnters = 0, padEnters = 0;
    // Two seconds are enough for both bodies to fall right through and well past what they
    // touched.
    for (int step = 0; step < 100; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        for (const ContactEvent& e : EventsOf(world, ContactEventType::TriggerEnter)) {
            if (e.a.shape == sensor) {
                EXPECT_EQ(e.b.shape, floor);
                ++sensorEnters;
            }
            if (e.a.shape == pad) ++padEnters;
        }
        // This counts over the whole world: neither pair may turn into a collision, not even for
        // one step.
        EXPECT_EQ(CountOf(world, ContactEventType::CollisionEnter), 0);
    }
    EXPECT_EQ(sensorEnters, 1);
    EXPECT_EQ(padEnters, 1);
    EXPECT_LT(world.GetPose(ghost).position.y, -2.0f);
    EXPECT_LT(world.GetPose(ball).position.y, 0.0f);
    // The sensor's world pose is its body's.
    EXPECT_NEAR(world.ShapeWorldPose(sensor).position.y, world.GetPose(ghost).position.y, 1e-4f);
}

TEST(PhysicsTriggers, StaticShapesAndShapesOfOneBodyNeverMeet) {
    PhysicsWorld world;
    // The zone, the loose box and the statue's box all overlap at the origin, but none of them can
    // move.
    const ShapeId zone = world.AddShape(NoBody, Box({2, 2, 2}, {}, 0, true));
    EXPECT_TRUE(world.AddShape(NoBody, Box({1, 1, 1})).IsSet());
    BodyDesc staticDesc;
    staticDesc.motion = MotionKind::Static;
    const BodyId statue = world.CreateBody(staticDesc);
    EXPECT_TRUE(world.AddShape(statue, Box({1, 1, 1})).IsSet());
    const BodyId player = world.CreateBody(Kinematic({10, 0, 0}));
    EXPECT_TRUE(world.AddShape(player, Sphere(0.5f)).IsSet());
    // This trigger surrounds the player's own ball. They share a body, so they must not report
    // each other.
    EXPECT_TRUE(world.AddShape(player, Sphere(1.0f, {}, 0, true)).IsSet());

    for (int step = 0; step < 5; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        EXPECT_TRUE(world.ContactEvents().empty());
    }
    // Only something that moves wakes the zone.
    EXPECT_TRUE(world.MoveKinematic(player, At({0, 0, 0})));
    EXPECT_TRUE(world.Step(kDt));
    // Both of the player's shapes enter, the solid ball and the trigger sphere, so two triggers
    // can also form a pair. The static boxes inside the zone still don't count.
    EXPECT_EQ(CountOf(world, ContactEventType::TriggerEnter, zone), 2);
}

TEST(PhysicsTriggers, TurningAShapeIntoATriggerEndsItsContactsAndLetsBodiesThrough) {
    PhysicsWorld world;
    const ShapeId floor = AddFloor(world);
    const BodyId crate = world.CreateBody(Dynamic({0, 0.5f, 0}));
    const ShapeId box = world.AddShape(crate, Box({1, 1, 1}));
    // The crate needs some steps first so that a collision with the floor exists and can be ended.
    for (int step = 0; step < 20; ++step)
        EXPECT_TRUE(world.Step(kDt));
    EXPECT_NEAR(world.GetPose(crate).position.y, 0.5f, 0.02f);

    EXPECT_TRUE(world.SetShapeTrigger(floor, true));
    // The ray goes down at x = 3, clear of the crate, so the floor is all it could hit.
    const auto hit = world.Raycast({3, 5, 0}, {0, -1, 0}, 10, kAllLayers);
    EXPECT_FALSE(hit.has_value()) << "rays pass through triggers by default";
    EXPECT_TRUE(world.Step(kDt));
    // One step closes the old pair and opens the new one: a collision exit and a trigger enter for
    // the same two shapes.
    EXPECT_EQ(CountOf(world, ContactEventType::CollisionExit), 1);
    EXPECT_EQ(CountOf(world, ContactEventType::TriggerEnter, floor), 1);
    EXPECT_EQ(EventsOf(world, ContactEventType::TriggerEnter, floor)[0].b.shape, box);
    // The crate was resting, yet it has to start falling. In 0.6 s it drops more than 1.5 m, well
    // past -0.5.
    for (int step = 0; step < 30; ++step)
        EXPECT_TRUE(world.Step(kDt));
    EXPECT_LT(world.GetPose(crate).position.y, -0.5f);
}

// ----- collisions

TEST(PhysicsCollisions, AFallingBoxHitsTheGroundOnceWithItsImpactSpeed) {
    PhysicsWorld world;
    const ShapeId floor = AddFloor(world);
    const float height = 2.0f; // from the box's bottom face to the floor
    const BodyId crate = world.CreateBody(Dynamic({0, height + 0.5f, 0}));
    const ShapeId box = world.AddShape(crate, Box({1, 1, 1}));

    // The events are copied out after every step, since the world keeps only those of the latest
    // one.
    std::vector<ContactEvent> enters;
    int exits = 0;
    for (int step = 0; step < 200; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        for (const ContactEvent& e : EventsOf(world, ContactEventType::CollisionEnter))
            enters.push_back(e);
        exits += CountOf(world, ContactEventType::CollisionExit);
    }
    ASSERT_EQ(enters.size(), 1u) << "resting on the floor is one contact, not many";
    EXPECT_EQ(exits, 0);
    const ContactEvent& hit = enters[0];
    // In a collision either shape can be side a, so the checks below first find out which side the
    // box is on.
    const bool boxIsA = hit.a.shape == box;
    EXPECT_EQ(boxIsA ? hit.b.shape : hit.a.shape, floor);
    EXPECT_EQ(boxIsA ? hit.a.body : hit.b.body, crate);
    // Free fall over 2 m ends at the square root of 2 * 9.81 * 2, about 6.26 m/s. The event must
    // give the speed before the floor stops the box, not after.
    const float expected = std::sqrt(2.0f * 9.81f * height);
    EXPECT_NEAR(glm::length(hit.relativeVelocity), expected, 0.05f * expected);
    // The normal points from b towards a, and a's velocity relative to b points from a into b.
    const glm::vec3 up = boxIsA ? glm::vec3(0, 1, 0) : glm::vec3(0, -1, 0);
    EXPECT_GT(glm::dot(hit.normal, up), 0.99f);
    EXPECT_LT(glm::dot(hit.relativeVelocity, up), 0.0f);
    // At 6.26 m/s the box covers about 0.125 m in a step, so the point may lie that far from the
    // floor's surface.
    EXPECT_NEAR(hit.point.y, 0.0f, 0.15f);
    EXPECT_TRUE(world.IsSleeping(crate));
}

TEST(PhysicsCollisions, TheImpactSpeedIsFoundForEveryDropHeight) {
    // The heights put the impact at different moments within a step, with speeds from about 2.4 to
    // 9.9 m/s.
    for (float height : {0.3f, 0.7f, 1.0f, 1.5f, 3.0f, 5.0f}) {
        SCOPED_TRACE("dropped from " + std::to_string(height) + " m");
        PhysicsWorld world;
        AddFloor(world);
        const BodyId crate = world.CreateBody(Dynamic({0, height + 0.5f, 0}));
        EXPECT_TRUE(world.AddShape(crate, Box({1, 1, 1})).IsSet());
        std::vector<ContactEvent> enters;
        for (int step = 0; step < 100; ++step) {
            EXPECT_TRUE(world.Step(kDt));
            for (const ContactEvent& e : EventsOf(world, ContactEventType::CollisionEnter))
                enters.push_back(e);
        }
        ASSERT_EQ(enters.size(), 1u);
        const float expected = std::sqrt(2.0f * 9.81f * height);
        // The tolerance is wider than above because a single step of gravity adds 0.2 m/s, which
        // is already 8 percent of the speed from the lowest drop.
        EXPECT_NEAR(glm::length(enters[0].relativeVelocity), expected, 0.1f * expected);
    }
}

TEST(PhysicsCollisions, OnlyPairsWithADynamicBodyCollide) {
    PhysicsWorld world;
    AddFloor(world);
    // A kinematic box sweeps through the floor and a static post: no collision events.
    EXPECT_TRUE(world.AddShape(NoBody, Box({1, 3, 1}, At({2, 1.5f, 0}))).IsSet());
    const BodyId pusher = world.CreateBody(Kinematic({-2, 0.5f, 0}));
    const ShapeId pusherBox = world.AddShape(pusher, Box({1, 1, 1}));
    for (int step = 1; step <= 20; ++step) {
        // At y = 0.4 the box reaches 0.1 m into the floor, and from x = 1 onwards it also cuts
        // into the post, so both overlaps are real.
        EXPECT_TRUE(world.MoveKinematic(pusher, At({-2.0f + 0.2f * step, 0.4f, 0})));
        EXPECT_TRUE(world.Step(kDt));
        EXPECT_TRUE(world.ContactEvents().empty());
    }
    // It then pushes a resting crate, and that pair does collide.
    const BodyId crate = world.CreateBody(Dynamic({4, 0.5f, 0}));
    const ShapeId crateBox = world.AddShape(crate, Box({1, 1, 1}));
    // This places the pusher on the near side of the crate: its face is at 2.9 and the crate's at
    // 3.5, so they meet only after some steps of pushing.
    EXPECT_TRUE(world.SetBodyPose(pusher, At({2.4f, 0.5f, 0})));
    int enters = 0;
    for (int step = 1; step <= 20; ++step) {
        EXPECT_TRUE(world.MoveKinematic(pusher, At({2.4f + 0.05f * step, 0.5f, 0})));
        EXPECT_TRUE(world.Step(kDt));
        for (const ContactEvent& e : EventsOf(world, ContactEventType::CollisionEnter)) {
            // The crate also lands in contact with the floor, and that event is not the one being
            // counted.
            if (e.a.shape != pusherBox && e.b.shape != pusherBox) continue;
            ++enters;
            EXPECT_TRUE(e.a.shape == crateBox || e.b.shape == crateBox);
            // The pusher moves 0.05 m per step of 0.02 s, which is 2.5 m/s against a crate at
            // rest.
            EXPECT_NEAR(glm::length(e.relativeVelocity), 2.5f, 0.3f);
        }
    }
    EXPECT_EQ(enters, 1);
    // The pusher's face ends at 3.4 + 0.5 = 3.9, so a crate pushed ahead of it has its centre near
    // 4.4.
    EXPECT_GT(world.GetPose(crate).position.x, 4.2f);
}

TEST(PhysicsCollisions, ACompoundBodyReportsTheChildThatTouched) {
    PhysicsWorld world;
    const ShapeId floor = AddFloor(world);
    const BodyId lamp = world.CreateBody(Dynamic({0, 1, 0}));
    // The foot's bottom is 0.6 m below the body's origin, which gives both a drop of 0.4 m and the
    // resting height checked at the end.
    const ShapeId foot = world.AddShape(lamp, Box({1, 0.2f, 1}, At({0, -0.5f, 0})));
    EXPECT_TRUE(world.AddShape(lamp, Sphere(0.3f, At({0, 0.5f, 0}))).IsSet());
    std::vector<ContactEvent> enters;
    for (int step = 0; step < 100; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        for (const ContactEvent& e : EventsOf(world, ContactEventType::CollisionEnter))
            enters.push_back(e);
    }
    // The sphere stays above the floor while the lamp stands, so the foot is the one shape that
    // may report a hit.
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_TRUE((enters[0].a.shape == foot && enters[0].b.shape == floor) ||
                (enters[0].b.shape == foot && enters[0].a.shape == floor));
    // The lamp stands on its foot: the foot's bottom rests on the floor.
    EXPECT_NEAR(world.GetPose(lamp).position.y, 0.6f, 0.02f);
}

TEST(PhysicsCollisions, APropThatLosesItsColliderDropsThroughAndCollidesAgainWhenRestored) {
    PhysicsWorld world;
    AddFloor(world);
    const BodyId crate = world.CreateBody(Dynamic({0, 0.5f, 0}));
    const ShapeId box = world.AddShape(crate, Box({1, 1, 1}));
    for (int step = 0; step < 150; ++step)
        EXPECT_TRUE(world.Step(kDt)); // settles and falls asleep
    ASSERT_TRUE(world.IsSleeping(crate));

    // The crate is asleep at this point, so losing its shape must also wake it, or it would hang
    // in the air.
    EXPECT_TRUE(world.SetShapeEnabled(box, false));
    EXPECT_TRUE(world.Step(kDt));
    EXPECT_EQ(CountOf(world, ContactEventType::CollisionExit), 1);
    for (int step = 0; step < 40; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        // Without an enabled shape the crate can't touch anything, so it passes the floor with no
        // event after that one exit.
        EXPECT_TRUE(world.ContactEvents().empty());
    }
    EXPECT_LT(world.GetPose(crate).position.y, -1.5f);

    // Enabling it again, reset and put back above the floor, it lands once more.
    EXPECT_TRUE(world.SetShapeEnabled(box, true));
    // After 0.8 s of falling the crate moves at about 8 m/s. Without the reset it would leave the
    // new position at that speed.
    EXPECT_TRUE(world.ResetMotion(crate));
    EXPECT_TRUE(world.SetBodyPose(crate, At({0, 1.5f, 0})));
    int enters = 0;
    for (int step = 0; step < 60; ++step) {
        EXPECT_TRUE(world.Step(kDt));
        enters += CountOf(world, ContactEventType::CollisionEnter);
    }
    // Landing counts as a new contact with exactly one enter, even though the same two shapes
    // touched before.
    EXPECT_EQ(enters, 1);
    EXPECT_NEAR(world.GetPose(crate).position.y, 0.5f, 0.02f);
}

} // namespace
} // namespace gloam::test
