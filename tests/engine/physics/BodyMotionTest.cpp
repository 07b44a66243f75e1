// Rigid body motion: force modes, torques, drag, constraints, spin limit, reset, kinds, refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PhysicsTestHelpers.h"

namespace gloam::test {
namespace {

constexpr float kPi = 3.14159265f;

// A ball of radius 0.5 and mass 2 floating free: inertia 2/5 m r^2 = 0.2 about every axis.
struct FloatingBall {
    // Each test builds its own ball and so its own world, which keeps leftover velocities or
    // forces from reaching the next case.
    PhysicsWorld world;
    BodyId body;
    ShapeId shape;

    explicit FloatingBall(Pose pose = {}) {
        BodyDesc desc;
        desc.pose = pose;
        desc.mass = 2.0f;
        // Gravity and angular drag are switched off so that a velocity read after a step comes
        // from the push under test alone.
        desc.useGravity = false;
        desc.angularDrag = 0.0f;
        // Set far above the spins most tests cause (5 rad/s in the off-centre push, for instance),
        // so nothing is clipped by accident. Tests of the limit lower it themselves.
        desc.maxAngularVelocity = 1000.0f;
        body = world.CreateBody(desc);
        // The shape can only be added once the body has an id. It also supplies the inertia the
        // tests count on: 0.4 * 2 * 0.5 * 0.5 = 0.2.
        shape = world.AddShape(body, Sphere(0.5f));
    }
};

struct ModeCase {
    ForceMode mode;
    const char* name;
    float linear;  // velocity from (4, 0, 0) on mass 2, after one step of 0.02 s
    float angular; // angular velocity from (0, 1, 0) on inertia 0.2, after one step
};

// Mass and inertia divide only in Force and Impulse, and the step length multiplies only in Force
// and Acceleration. So the push of 4 gives 0.04, 0.08, 2 and 4 m/s down the table, and the torque
// of 1 gives 0.1, 0.02, 5 and 1 rad/s.
const ModeCase kModes[] = {
    {ForceMode::Force, "Force", 4.0f / 2.0f * 0.02f, 1.0f / 0.2f * 0.02f},
    {ForceMode::Acceleration, "Acceleration", 4.0f * 0.02f, 1.0f * 0.02f},
    {ForceMode::Impulse, "Impulse", 4.0f / 2.0f, 1.0f / 0.2f},
    {ForceMode::VelocityChange, "VelocityChange", 4.0f, 1.0f},
};

TEST(PhysicsForces, EachModeGivesTheVelocityItsMeaningSays) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.name);
        FloatingBall ball;
        // AddForce acts at the centre of mass and adds no spin, so force and torque can share one
        // step and still be read apart, one on x and the other about y.
        ASSERT_TRUE(ball.world.AddForce(ball.body, {4, 0, 0}, c.mode));
        ASSERT_TRUE(ball.world.AddTorque(ball.body, {0, 1, 0}, c.mode));
        EXPECT_TRUE(ball.world.Step(kDt));
        EXPECT_NEAR(ball.world.GetLinearVelocity(ball.body).x, c.linear, 1e-4f);
        EXPECT_NEAR(ball.world.GetAngularVelocity(ball.body).y, c.angular, 1e-3f);
        // Continuous modes act over one step only; nothing is added by the next one.
        EXPECT_TRUE(ball.world.Step(kDt));
        EXPECT_NEAR(ball.world.GetLinearVelocity(ball.body).x, c.linear, 1e-4f);
        EXPECT_NEAR(ball.world.GetAngularVelocity(ball.body).y, c.angular, 1e-3f);
    }
}

TEST(PhysicsForces, AForceOffTheCentreOfMassAlsoSpinsTheBody) {
    FloatingBall ball;
    // No step follows: an impulse changes the velocities at once, and the checks below read them
    // straight after the call.
    EXPECT_TRUE(ball.world.AddForceAtPosition(ball.body, {0, 0, 1}, {1, 0, 0}, ForceMode::Impulse));
    // Torque impulse r x J = (1, 0, 0) x (0, 0, 1) = (0, -1, 0) over inertia 0.2.
    EXPECT_NEAR(ball.world.GetAngularVelocity(ball.body).y, -5.0f, 1e-3f);
    // The push moves the body as if it had hit the centre: impulse 1 over mass 2 is 0.5 m/s,
    // whatever spin it also causes.
    EXPECT_NEAR(ball.world.GetLinearVelocity(ball.body).z, 0.5f, 1e-4f);
}

TEST(PhysicsForces, RelativeTorqueAndForceAreReadInTheBodysOwnAxes) {
    // Turned a quarter turn about +Y, the body's local +X points along world -Z.
    FloatingBall ball(At({0, 0, 0}, glm::angleAxis(kPi / 2, glm::vec3(0, 1, 0))));
    // VelocityChange leaves out mass and inertia, so a unit push must come back as a unit vector.
    // Only its direction, local +X turned to world -Z, is left to check.
    EXPECT_TRUE(ball.world.AddRelativeTorque(ball.body, {1, 0, 0}, ForceMode::VelocityChange));
    EXPECT_TRUE(ball.world.AddRelativeForce(ball.body, {1, 0, 0}, ForceMode::VelocityChange));
    const glm::vec3 spin = ball.world.GetAngularVelocity(ball.body);
    const glm::vec3 speed = ball.world.GetLinearVelocity(ball.body);
    EXPECT_NEAR(glm::distance(spin, glm::vec3(0, 0, -1)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(speed, glm::vec3(0, 0, -1)), 0.0f, 1e-4f);

    // The world-space forms ignore the body's turn.
    FloatingBall other(At({0, 0, 0}, glm::angleAxis(kPi / 2, glm::vec3(0, 1, 0))));
    // The same turned body and the same numbers as above, but the spin must stay on world +X
    // instead of moving to -Z.
    EXPECT_TRUE(other.world.AddTorque(other.body, {1, 0, 0}, ForceMode::VelocityChange));
    EXPECT_NEAR(glm::distance(other.world.GetAngularVelocity(other.body), glm::vec3(1, 0, 0)), 0.0f,
                1e-4f);
}

TEST(PhysicsForces, KinematicAndStaticBodiesIgnoreForces) {
    PhysicsWorld world;
    const BodyId door = world.CreateBody(Kinematic({0, 0, 0}));
    EXPECT_TRUE(world.AddShape(door, Box({1, 2, 0.1f})).IsSet());
    // The calls still return true: a push on a kinematic body is accepted without effect, unlike a
    // bad id or value, which is refused with false.
    EXPECT_TRUE(world.AddForce(door, {100, 0, 0}, ForceMode::Impulse));
    EXPECT_TRUE(world.AddTorque(door, {0, 100, 0}, ForceMode::Impulse));
    for (int step = 0; step < 10; ++step)
        EXPECT_TRUE(world.Step(kDt));
    // Compared exactly, without a tolerance, because a body that ignores forces should not drift
    // by even a rounding error.
    EXPECT_EQ(world.GetPose(door).position, glm::vec3(0, 0, 0)) << "no gravity, no push";
    EXPECT_EQ(world.GetLinearVelocity(door), glm::vec3(0));
}

TEST(PhysicsMotion, DragSlowsVelocityByOneOverOnePlusDragTimesStepEachStep) {
    FloatingBall ball;
    // Drag d divides the velocity by 1 + d * step on each step: 1 + 1 * 0.02 = 1.02 for the linear
    // part and 1 + 2 * 0.02 = 1.04 for the spin.
    EXPECT_TRUE(ball.world.SetDrag(ball.body, 1.0f));
    EXPECT_TRUE(ball.world.SetAngularDrag(ball.body, 2.0f));
    EXPECT_TRUE(ball.world.SetLinearVelocity(ball.body, {10, 0, 0}));
    EXPECT_TRUE(ball.world.SetAngularVelocity(ball.body, {0, 3, 0}));
    for (int step = 0; step < 50; ++step)
        EXPECT_TRUE(ball.world.Step(kDt));
    // After 50 steps that leaves about 3.715 m/s of the 10. A smooth decay, 10 / e, would give
    // 3.679, so the tolerance of 0.001 tells the two formulas apart.
    EXPECT_NEAR(ball.world.GetLinearVelocity(ball.body).x, 10.0f / std::pow(1.02f, 50.0f), 1e-3f);
    EXPECT_NEAR(ball.world.GetAngularVelocity(ball.body).y, 3.0f / std::pow(1.04f, 50.0f), 1e-3f);
}

TEST(PhysicsMotion, FrozenAxesNeitherMoveNorTurn) {
    FloatingBall ball;
    // The flags run x, y, z and true means frozen. The body may move only along y and turn only
    // about z.
    ASSERT_TRUE(ball.world.SetConstraints(ball.body, {true, false, true}, {true, true, false}));
    // The push and the torque act on all three axes, so the frozen ones are held against a real
    // push and don't just stay at rest.
    EXPECT_TRUE(ball.world.AddForce(ball.body, {1, 1, 1}, ForceMode::VelocityChange));
    EXPECT_TRUE(ball.world.AddTorque(ball.body, {1, 1, 1}, ForceMode::VelocityChange));
    for (int step = 0; step < 10; ++step)
        EXPECT_TRUE(ball.world.Step(kDt));
    const Pose pose = ball.world.GetPose(ball.body);
    EXPECT_FLOAT_EQ(pose.position.x, 0.0f);
    // On the free axis, 1 m/s over 10 steps of 0.02 s makes 0.2 m.
    EXPECT_NEAR(pose.position.y, 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(pose.position.z, 0.0f);
    const glm::vec3 spin = ball.world.GetAngularVelocity(ball.body);
    EXPECT_EQ(spin.x, 0.0f);
    EXPECT_EQ(spin.y, 0.0f);
    EXPECT_NEAR(spin.z, 1.0f, 1e-4f);

    // Freezing an axis of a moving body stops it along that axis; freeing it lets it go again.
    EXPECT_TRUE(ball.world.SetConstraints(ball.body, {false, true, false}, {false, false, false}));
    // Read before any step. The body was moving at 1 m/s along y, so SetConstraints itself has to
    // clear that speed.
    EXPECT_EQ(ball.world.GetLinearVelocity(ball.body).y, 0.0f);
    EXPECT_TRUE(ball.world.SetConstraints(ball.body, {false, false, false}, {false, false, false}));
    // The x axis was frozen at the start and stood still, so after freeing it a push of 1 must
    // give exactly 1 m/s.
    EXPECT_TRUE(ball.world.AddForce(ball.body, {1, 0, 0}, ForceMode::VelocityChange));
    EXPECT_TRUE(ball.world.Step(kDt));
    EXPECT_NEAR(ball.world.GetLinearVelocity(ball.body).x, 1.0f, 1e-4f);
}

TEST(PhysicsMotion, FallingWithFrozenHeightTheBodyStaysUp) {
    PhysicsWorld world;
    BodyDesc desc = Dynamic({0, 3, 0});
    // Here the freeze comes from the description at creation, not from SetConstraints, so both
    // ways of setting it are covered.
    desc.freezePosition = {false, true, false};
    const BodyId body = world.CreateBody(desc);
    EXPECT_TRUE(world.AddShape(body, Box({1, 1, 1})).IsSet());
    // Half a second of free fall would lower the body by more than a metre, so a height that is
    // still 3 shows gravity being held off.
    for (int step = 0; step < 25; ++step)
        EXPECT_TRUE(world.Step(kDt));
    EXPECT_FLOAT_EQ(world.GetPose(body).position.y, 3.0f);
}

TEST(PhysicsMotion, AngularVelocityIsHeldToTheBodysLimit) {
    struct Case {
        float limit;
        float spin;
        float expected;
    };
    // The cases lie on both sides of the limit: 50 is cut to 7 and 300 to 100, while 5 and 60 pass
    // unchanged. A limit of 0 is valid and allows no spin at all.
    for (const Case& c :
         {Case{7, 50, 7}, Case{7, 5, 5}, Case{100, 60, 60}, Case{100, 300, 100}, Case{0, 3, 0}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", spin " + std::to_string(c.spin));
        FloatingBall ball;
        EXPECT_TRUE(ball.world.SetMaxAngularVelocity(ball.body, c.limit));
        EXPECT_TRUE(ball.world.SetAngularVelocity(ball.body, {0, c.spin, 0}));
        // Checked before the first step, so the setter has to cut the spin itself. The limit must
        // be set first for that.
        EXPECT_NEAR(glm::length(ball.world.GetAngularVelocity(ball.body)), c.expected, 1e-3f);
        for (int step = 0; step < 5; ++step) {
            // Each impulse alone asks for 1000 / 0.2 = 5000 rad/s, far above every limit in the
            // table.
            EXPECT_TRUE(ball.world.AddTorque(ball.body, {0, 1000, 0}, ForceMode::Impulse));
            EXPECT_TRUE(ball.world.Step(kDt));
            EXPECT_LE(glm::length(ball.world.GetAngularVelocity(ball.body)), c.limit + 1e-3f);
        }
        // With a limit of 0 the bound in the loop already pins the spin to zero. For the others
        // this check also rules out a clamp that cuts too much.
        if (c.limit > 0) {
            EXPECT_NEAR(glm::length(ball.world.GetAngularVelocity(ball.body)), c.limit, 1e-2f)
                << "pushed on, it spins at the limit";
        }
    }
}

// The limit holds inside the step, not only after it: a torque far too big for the body
// turns it by at most the limit times the step, whatever the mode, and so does a force off
// the centre of mass.
TEST(PhysicsMotion, AHugeTorqueTurnsTheBodyWithinItsLimitDuringTheStep) {
    struct Case {
        const char* name;
        // The push is a function so that every way of applying a torque goes through the same
        // limit, step and checks.
        std::function<void(PhysicsWorld&, BodyId)> push;
    };
    const Case cases[] = {
        {"Force",
         [](PhysicsWorld& w, BodyId b) {
             // Without a limit this gives 5000 / 0.2 * 0.02 = 500 rad/s, which would turn the ball
             // by 10 rad in a single step.
             EXPECT_TRUE(w.AddTorque(b, {0, 5000, 0}));
         }},
        {"Acceleration",
         [](PhysicsWorld& w, BodyId b) {
             // Inertia plays no part in this mode, so the unlimited spin would be 5000 * 0.02 =
             // 100 rad/s, still far over 7.
             EXPECT_TRUE(w.AddTorque(b, {0, 5000, 0}, ForceMode::Acceleration));
         }},
        {"Impulse",
         [](PhysicsWorld& w, BodyId b) {
             // An impulse changes the spin before the step, so this case needs the limit at the
             // call as well as in the integration. Unlimited it would be 25000 rad/s.
             EXPECT_TRUE(w.AddTorque(b, {0, 5000, 0}, ForceMode::Impulse));
         }},
        {"relative",
         [](PhysicsWorld& w, BodyId b) {
             // The ball is not turned yet, so its own y axis is the world's and the torque is the
             // same as in the first case.
             EXPECT_TRUE(w.AddRelativeTorque(b, {0, 5000, 0}));
         }},
        {"force off the centre",
         [](PhysicsWorld& w, BodyId b) {
             // The lever arm gives (1, 0, 0) x (0, 0, -5000) = (0, 5000, 0), the same torque as
             // the other cases, reached through a force.
             EXPECT_TRUE(w.AddForceAtPosition(b, {0, 0, -5000}, {1, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatingBall ball;
        EXPECT_TRUE(ball.world.SetMaxAngularVelocity(ball.body, 7));
        c.push(ball.world, ball.body);
        EXPECT_TRUE(ball.world.Step(kDt));
        const glm::quat turn = ball.world.GetPose(ball.body).rotation;
        // The ball starts unturned, so the angle of its rotation is the whole turn made in this
        // step: at most 7 * 0.02 = 0.14 rad. Checking only the velocity afterwards would miss a
        // body that spun too far and was slowed later.
        EXPECT_LE(glm::angle(turn), 7 * kDt + 1e-4f);
        EXPECT_NEAR(glm::length(ball.world.GetAngularVelocity(ball.body)), 7, 1e-3f);
    }
}

TEST(PhysicsMotion, ResetMotionStopsTheBodyAndDropsPendingForces) {
    FloatingBall ball;
    EXPECT_TRUE(ball.world.SetLinearVelocity(ball.body, {1, 2, 3}));
    EXPECT_TRUE(ball.world.SetAngularVelocity(ball.body, {3, 2, 1}));
    // Unlike the velocities set above, these act during the next step, so they are still waiting
    // when ResetMotion is called.
    EXPECT_TRUE(ball.world.AddForce(ball.body, {50, 0, 0}));
    EXPECT_TRUE(ball.world.AddTorque(ball.body, {0, 50, 0}));
    ASSERT_TRUE(ball.world.ResetMotion(ball.body));
    EXPECT_EQ(ball.world.GetLinearVelocity(ball.body), glm::vec3(0));
    EXPECT_EQ(ball.world.GetAngularVelocity(ball.body), glm::vec3(0));
    // This step would bring out a force that survived the reset: 50 / 2 * 0.02 = 0.5 m/s, and 5
    // rad/s from the torque.
    EXPECT_TRUE(ball.world.Step(kDt));
    EXPECT_EQ(ball.world.GetLinearVelocity(ball.body), glm::vec3(0));
    EXPECT_EQ(ball.world.GetAngularVelocity(ball.body), glm::vec3(0));
}

TEST(PhysicsMotion, GravityPullsOnlyBodiesThatUseIt) {
    PhysicsWorld world;
    const BodyId falling = world.CreateBody(Dynamic({0, 10, 0}));
    BodyDesc floatingDesc = Dynamic({5, 10, 0});
    floatingDesc.useGravity = false;
    const BodyId floating = world.CreateBody(floatingDesc);
    // Gravity is changed after the bodies were made, so it must reach existing bodies and not only
    // new ones.
    world.SetGravity({0, -2, 0});
    for (int step = 0; step < 50; ++step)
        EXPECT_TRUE(world.Step(kDt)); // one second
    EXPECT_NEAR(world.GetLinearVelocity(falling).y, -2.0f, 1e-3f);
    EXPECT_EQ(world.GetPose(floating).position.y, 10.0f);
    // Switched on while the world runs, gravity acts from the next step: -2 * 0.02 = -0.04 m/s,
    // with nothing made up for the second spent floating.
    EXPECT_TRUE(world.SetUseGravity(floating, true));
    EXPECT_TRUE(world.Step(kDt));
    EXPECT_NEAR(world.GetLinearVelocity(floating).y, -0.04f, 1e-4f);
    EXPECT_EQ(world.Gravity(), glm::vec3(0, -2, 0));
}

TEST(PhysicsMotion, KinematicBodiesFollowTheirMovesAndSwitchingKindsKeepsThePose) {
    PhysicsWorld world;
    const BodyId lift = world.CreateBody(Kinematic({0, 1, 0}));
    EXPECT_TRUE(world.AddShape(lift, Box({1, 1, 1})).IsSet());
    for (int step = 1; step <= 10; ++step) {
        // The move is a target for the next step, so it is given again before each one. Targets
        // run from x = 0.1 to 1.0, and each 0.1 m in 0.02 s makes the 5 m/s expected below.
        EXPECT_TRUE(world.MoveKinematic(lift, At({0.1f * step, 1, 0})));
        EXPECT_TRUE(world.Step(kDt));
    }
    EXPECT_NEAR(world.GetPose(lift).position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetLinearVelocity(lift).x, 5.0f, 1e-3f);
    EXPECT_TRUE(world.IsKinematic(lift));

    ASSERT_TRUE(world.SetKinematic(lift, false));
    // The lift was moving at 5 m/s, so the reset clears any speed it would carry along. It then
    // falls straight down from x = 1.
    EXPECT_TRUE(world.ResetMotion(lift));
    EXPECT_NEAR(world.GetPose(lift).position.x, 1.0f, 1e-5f);
    for (int step = 0; step < 10; ++step)
        EXPECT_TRUE(world.Step(kDt));
    // Ten steps are 0.2 s, a fall of about 0.2 m, which takes the lift from 1 to roughly 0.8.
    EXPECT_LT(world.GetPose(lift).position.y, 0.9f) << "dynamic again, it falls";

    // No reset this time: the lift is falling at about 2 m/s when it becomes kinematic, and
    // without a new move it must stop where it is.
    ASSERT_TRUE(world.SetKinematic(lift, true));
    const float held = world.GetPose(lift).position.y;
    for (int step = 0; step < 10; ++step)
        EXPECT_TRUE(world.Step(kDt));
    EXPECT_FLOAT_EQ(world.GetPose(lift).position.y, held);
}

TEST(PhysicsMotion, ABodyKeepsItsPoseWhateverShapesItCarries) {
    PhysicsWorld world;
    const Pose pose = At({1, 2, 3}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 0))));
    BodyDesc desc = Dynamic(pose.position);
    desc.pose = pose;
    desc.useGravity = false;
    const BodyId body = world.CreateBody(desc);
    // The big box hangs 1.5 m to one side and pulls the centre of mass away from the body's
    // origin. GetPose must go on giving the origin, not that centre.
    const ShapeId big = world.AddShape(body, Box({2, 1, 1}, At({1.5f, 0, 0})));
    EXPECT_TRUE(world.AddShape(body, Sphere(0.2f, At({-1, 0.5f, 0}))).IsSet());
    // The absolute value is needed because a quaternion and its negative describe the same
    // rotation.
    auto near = [](const Pose& a, const Pose& b) {
        return glm::distance(a.position, b.position) < 1e-4f &&
               std::abs(glm::dot(a.rotation, b.rotation)) > 1.0f - 1e-6f;
    };
    EXPECT_TRUE(near(world.GetPose(body), pose));
    // A shape's world position is its local offset turned by the body's rotation and then added to
    // the body's position.
    const glm::vec3 bigCentre = pose.position + pose.rotation * glm::vec3(1.5f, 0, 0);
    EXPECT_NEAR(glm::distance(world.ShapeWorldPose(big).position, bigCentre), 0.0f, 1e-4f);

    const Pose moved = At({-4, 0, 2}, glm::angleAxis(2.0f, glm::vec3(0, 0, 1)));
    EXPECT_TRUE(world.SetBodyPose(body, moved));
    EXPECT_TRUE(near(world.GetPose(body), moved));
    // With no gravity and no velocity a step must change nothing, so a slip in converting between
    // origin and centre of mass would show here.
    EXPECT_TRUE(world.Step(kDt));
    EXPECT_TRUE(near(world.GetPose(body), moved));
}

TEST(PhysicsMotion, TheCentreOfMassLiesAmongTheSolidShapes) {
    // A single ball hung one metre off the body's origin: pushing at the ball's centre does not
    // spin the body, pushing at the origin does.
    FloatingBall offset;
    // Moving the shape moves the centre of mass to (1, 0, 0) without a step, so the push at that
    // point below has no lever arm.
    EXPECT_TRUE(offset.world.SetShapeLocalPose(offset.shape, At({1, 0, 0})));
    EXPECT_TRUE(
        offset.world.AddForceAtPosition(offset.body, {0, 0, 1}, {1, 0, 0}, ForceMode::Impulse));
    EXPECT_NEAR(glm::length(offset.world.GetAngularVelocity(offset.body)), 0.0f, 1e-5f);
    // The origin is now 1 m from the centre, so the same push has a torque of 1, and 1 / 0.2 gives
    // about 5 rad/s.
    EXPECT_TRUE(
        offset.world.AddForceAtPosition(offset.body, {0, 0, 1}, {0, 0, 0}, ForceMode::Impulse));
    EXPECT_GT(glm::length(offset.world.GetAngularVelocity(offset.body)), 1.0f);

    // Two equal boxes: the centre is halfway between them.
    FloatingBall pair;
    // The ball has to go first, or its share of the mass would pull the centre away from the
    // middle of the two boxes.
    EXPECT_TRUE(pair.world.RemoveShape(pair.shape));
    EXPECT_TRUE(pair.world.AddShape(pair.body, Box({1, 1, 1}, At({0, 0, 0}))).IsSet());
    EXPECT_TRUE(pair.world.AddShape(pair.body, Box({1, 1, 1}, At({0, 2, 0}))).IsSet());
    EXPECT_TRUE(pair.world.AddForceAtPosition(pair.body, {1, 0, 0}, {0, 1, 0}, ForceMode::Impulse));
    EXPECT_NEAR(glm::length(pair.world.GetAngularVelocity(pair.body)), 0.0f, 1e-5f);
}

TEST(PhysicsMotion, OnlyAwakeDynamicBodiesAreListedAsMoved) {
    PhysicsWorld world;
    AddFloor(world);
    const BodyId crate = world.CreateBody(Dynamic({0, 0.5f, 0}));
    EXPECT_TRUE(world.AddShape(crate, Box({1, 1, 1})).IsSet());
    const BodyId lift = world.CreateBody(Kinematic({5, 1, 0}));
    EXPECT_TRUE(world.AddShape(lift, Box({1, 1, 1})).IsSet());
    EXPECT_TRUE(world.Step(kDt));
    // The whole list is compared, so it must hold the crate once and leave out both the floor and
    // the kinematic lift.
    EXPECT_EQ(world.MovedBodies(), std::vector<BodyId>{crate});
    // The bound ends the loop if the crate never falls asleep. The ASSERT after it then reports
    // that.
    for (int step = 0; step < 200 && !world.IsSleeping(crate); ++step)
        EXPECT_TRUE(world.Step(kDt));
    ASSERT_TRUE(world.IsSleeping(crate));
    EXPECT_TRUE(world.Step(kDt));
    EXPECT_TRUE(world.MovedBodies().empty());
    // Nothing pushes the crate, so it hardly moves. Being awake is enough to be listed.
    EXPECT_TRUE(world.WakeUp(crate));
    EXPECT_TRUE(world.Step(kDt));
    EXPECT_EQ(world.MovedBodies(), std::vector<BodyId>{crate});
}

TEST(PhysicsMotion, ChangingAShapesSizeChangesWhereTheBodyRests) {
    PhysicsWorld world;
    AddFloor(world);
    const BodyId crate = world.CreateBody(Dynamic({0, 0.5f, 0}));
    const ShapeId box = world.AddShape(crate, Box({1, 1, 1}));
    // Grown to 3 m about its centre at y = 0.5, the box reaches 1 m below the floor. The steps
    // that follow have to push it out until it rests at 3 / 2 = 1.5.
    ASSERT_TRUE(world.SetShapeGeometry(box, ShapeGeometry::Box({1, 3, 1})));
    for (int step = 0; step < 60; ++step)
        EXPECT_TRUE(world.Step(kDt));
    EXPECT_NEAR(world.GetPose(crate).position.y, 1.5f, 0.02f);
    // The capsule is 2 m long in total and upright (axis 1). Its top is at 1.5 + 1 = 2.5, so a ray
    // from y = 5 travels 2.5 m. No step comes between, so queries must see the new geometry at
    // once.
    ASSERT_TRUE(world.SetShapeGeometry(box, ShapeGeometry::Capsule(0.5f, 2.0f, 1)));
    EXPECT_NEAR(world.Raycast({0, 5, 0}, {0, -1, 0}, 10, kAllLayers)->distance, 2.5f, 1e-3f);
}

TEST(PhysicsShapes, CapsulesLieAlongTheirAxis) {
    struct Case {
        int axis;
        glm::vec3 tip; // the end of the capsule's long axis, 1 m from its centre
    };
    for (const Case& c : {Case{0, {1, 0, 0}}, Case{1, {0, 1, 0}}, Case{2, {0, 0, 1}}}) {
        SCOPED_TRACE("axis " + std::to_string(c.axis));
        PhysicsWorld world;
        EXPECT_TRUE(
            world.AddShape(NoBody, ShapeDesc{ShapeGeometry::Capsule(0.5f, 2.0f, c.axis)}).IsSet());
        // The ray starts 5 m out along the axis and hits the tip 1 m from the centre, after 4 m.
        const auto hit = world.Raycast(c.tip * 5.0f, -c.tip, 10, kAllLayers);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, 4.0f, 1e-3f);
        // Across the axis the capsule is its radius thick.
        const glm::vec3 side = c.axis == 1 ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        // The side must be at right angles to the axis: x for an upright capsule, y for the other
        // two. The hit comes at 5 - 0.5 = 4.5 m.
        EXPECT_NEAR(world.Raycast(side * 5.0f, -side, 10, kAllLayers)->distance, 4.5f, 1e-3f);
    }
}

TEST(PhysicsRefusals, BadDescriptionsAndStaleIdsAreRefusedWithAReason) {
    PhysicsWorld world;
    const float nan = std::nanf("");
    struct BodyCase {
        const char* what;
        BodyDesc desc;
        const char* reason;
    };
    BodyDesc zeroMass, badPose, negativeDrag;
    // Each description spoils a single field and keeps the defaults elsewhere, so the reason in
    // the error can only come from that field.
    zeroMass.mass = 0;
    badPose.pose.position.x = nan;
    negativeDrag.drag = -1;
    for (const BodyCase& c :
         {BodyCase{"zero mass", zeroMass, "mass"}, BodyCase{"NaN position", badPose, "pose"},
          BodyCase{"negative drag", negativeDrag, "drag"}}) {
        SCOPED_TRACE(c.what);
        // A refusal shows in two ways: the returned id is not set, and LastError names the field
        // at fault.
        EXPECT_FALSE(world.CreateBody(c.desc).IsSet());
        EXPECT_NE(world.LastError().find(c.reason), std::string::npos) << world.LastError();
    }

    struct ShapeCase {
        const char* what;
        ShapeDesc desc;
        const char* reason;
    };
    ShapeDesc layer32, badAxis, badSize;
    layer32.layer = 32;
    badAxis.geometry = ShapeGeometry::Capsule(0.5f, 2, 3);
    badSize.geometry = ShapeGeometry::Box({1, nan, 1});
    for (const ShapeCase& c :
         {ShapeCase{"layer 32", layer32, "layer 32"}, ShapeCase{"capsule axis 3", badAxis, "axis"},
          ShapeCase{"NaN box size", badSize, "box size"}}) {
        SCOPED_TRACE(c.what);
        // NoBody is a valid owner that makes a static shape, so the refusal is due to the shape's
        // description and not to the body.
        EXPECT_FALSE(world.AddShape(NoBody, c.desc).IsSet());
        EXPECT_NE(world.LastError().find(c.reason), std::string::npos) << world.LastError();
    }

    const BodyId gone = world.CreateBody(BodyDesc{});
    EXPECT_TRUE(world.DestroyBody(gone));
    // The description is a plain default one. What gets refused is the id of a destroyed body.
    EXPECT_FALSE(world.AddShape(gone, ShapeDesc{}).IsSet());
    EXPECT_FALSE(world.SetMass(gone, 2));
    EXPECT_NE(world.LastError().find("not a live body"), std::string::npos);
    const BodyId reused = world.CreateBody(BodyDesc{});
    // The new body takes over the freed slot and has the same index, so an id must carry more than
    // its index to tell the two apart.
    EXPECT_EQ(reused.index, gone.index);
    EXPECT_FALSE(world.IsValid(gone)) << "a reused slot does not revive the old id";
    EXPECT_FALSE(world.SetMass(reused, -1));
    // The refused mass leaves the old value in place, here the default of 1.
    EXPECT_EQ(world.GetMass(reused), 1.0f);

    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for dt <= 0 would let it through.
    for (double dt : {0.0, -0.02, static_cast<double>(nan)}) {
        EXPECT_FALSE(world.Step(dt));
        EXPECT_NE(world.LastError().find("time step"), std::string::npos);
    }
}

} // namespace
} // namespace gloam::test
