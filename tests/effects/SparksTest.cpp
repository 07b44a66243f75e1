// Short-lived effect objects: removed in the first frame past their life time, at once with
// a life time of 0 as soon as time runs, and never while the clock is paused.
#include "effects/EffectComponents.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {
bool StartSparks(TestGame& g, json sparks = json::object()) {
    sparks["type"] = "Sparks";
    g.Scene("Range", json::array({{{"name", "Burst"}, {"components", json::array({sparks})}}}));
    return g.Start();
}
int64_t DestroyFrame(const TestGame& g) {
    auto d = g.Events("destroy", {{"obj", "/Burst"}});
    return d.empty() ? -1 : d.front()["f"].get<int64_t>();
}
} // namespace

TEST(Sparks, TheObjectGoesInTheFirstFramePastItsLifeTimeNotTheOneThatReachesIt) {
    struct Case {
        json settings;
        double dt;
        int64_t frame;
    } cases[] = {
        {{{"LifeTime", 1.5}}, 0.25, 7}, // 6 frames reach 1.5 exactly; the 7th passes it
        {{{"LifeTime", 0}}, 0.25, 1},   // the first frame with time passing
        {json::object(), 0.5, 11},      // the default 5.1: 10 frames short of it, 11 past
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.settings.dump());
        TestGame g(RegisterEffectComponents);
        ASSERT_TRUE(StartSparks(g, c.settings)) << g.ProblemText();
        g.Step(static_cast<int>(c.frame) + 2, c.dt);
        EXPECT_EQ(DestroyFrame(g), c.frame);
    }
}

TEST(Sparks, APausedClockDoesNotAgeItAndALifeTimeOfZeroWaitsForTimeToRun) {
    TestGame g(RegisterEffectComponents);
    ASSERT_TRUE(StartSparks(g, {{"LifeTime", 0}})) << g.ProblemText();
    g.world().time().timeScale = 0;
    g.Step(30);
    EXPECT_EQ(DestroyFrame(g), -1);
    g.world().time().timeScale = 1;
    g.Step(2);
    EXPECT_EQ(DestroyFrame(g), 31);
}
