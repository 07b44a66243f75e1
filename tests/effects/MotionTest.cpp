// Constant movers: spins about the world's and the object's own axes, moves along the own
// axes, both together, and a paused clock.
#include "effects/EffectComponents.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-3f) {
    EXPECT_LT(glm::length(a - b), tol) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

bool StartMover(TestGame& g, json components, json rotation = {0, 0, 0}) {
    g.Scene("Lift", json::array({{{"name", "Fan"},
                                  {"rotation", std::move(rotation)},
                                  {"components", std::move(components)}}}));
    return g.Start();
}

} // namespace

TEST(Rotate, AQuarterTurnASecondAboutTheWorldsOrTheObjectsOwnVerticalAxis) {
    // The fan is tipped forward 90 degrees about x: its own y axis then points along world z.
    for (const char* space : {"World", "Self"}) {
        SCOPED_TRACE(space);
        TestGame g(RegisterEffectComponents);
        ASSERT_TRUE(StartMover(
            g, json::array({{{"type", "Rotate"}, {"rotationSpeed", {0, 90, 0}}, {"space", space}}}),
            {90, 0, 0}))
            << g.ProblemText();
        Transform& t = g.Obj("/Fan").transform();
        const Vec3 up0 = t.up(), fwd0 = t.forward();
        g.Step(100, 0.01);
        if (std::string(space) == "World") {
            // About world y: world y stays where it was for every axis; forward (0,-1,0) is on y.
            ExpectNear(t.forward(), fwd0);
            ExpectNear(t.up(), glm::angleAxis(glm::radians(90.f), Vec3(0, 1, 0)) * up0);
        } else {
            // About its own y: its own up stays, its forward turns about it.
            ExpectNear(t.up(), up0);
            ExpectNear(t.forward(), glm::angleAxis(glm::radians(90.f), up0) * fwd0);
        }
    }
}

TEST(Move, ForwardAlongItsOwnAxisAlsoWhileRotateTurnsIt) {
    {
        TestGame g(RegisterEffectComponents);
        ASSERT_TRUE(
            StartMover(g, json::array({{{"type", "Move"}, {"speed", {0, 0, 1}}}}), {0, 90, 0}))
            << g.ProblemText();
        g.Step(100, 0.01);
        ExpectNear(g.Obj("/Fan").transform().position(), Vec3(1, 0, 0));
    }
    {
        // Turning a quarter turn a second while moving forward traces a quarter circle of
        // radius 2/pi: after one second it stands at (2/pi, 0, 2/pi).
        TestGame g(RegisterEffectComponents);
        ASSERT_TRUE(StartMover(g, json::array({{{"type", "Rotate"}, {"rotationSpeed", {0, 90, 0}}},
                                               {{"type", "Move"}, {"speed", {0, 0, 1}}}})))
            << g.ProblemText();
        g.Step(1000, 0.001);
        const float r = 2 / glm::pi<float>();
        ExpectNear(g.Obj("/Fan").transform().position(), Vec3(r, 0, r), 2e-3f);
    }
}

TEST(Motion, APausedClockMovesAndTurnsNothing) {
    TestGame g(RegisterEffectComponents);
    ASSERT_TRUE(StartMover(g, json::array({{{"type", "Rotate"}, {"rotationSpeed", {10, 20, 30}}},
                                           {{"type", "Move"}, {"speed", {1, 2, 3}}}})))
        << g.ProblemText();
    g.Step(5);
    g.world().time().timeScale = 0;
    Transform& t = g.Obj("/Fan").transform();
    const Vec3 p = t.position();
    const Quat q = t.rotation();
    g.Step(30);
    EXPECT_EQ(t.position(), p);
    EXPECT_EQ(t.rotation(), q);
}
