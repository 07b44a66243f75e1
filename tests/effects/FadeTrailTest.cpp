// The trail's alpha over time: the default fade, frames that end exactly on a boundary, no
// hold time, a fade-in of 0, a paused clock, and the trace's trail lines.
#include "effects/FadeTrail.h"
#include "effects/EffectComponents.h"
#include "host/TrailRenderer.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

bool StartTrail(TestGame& g, json fade = json::object()) {
    fade["type"] = "FadeTrail";
    json trail = {{"type", "TrailRenderer"},
                  {"time", 1},
                  {"material", {{"colors", {{{"name", "_TintColor"}, {"value", {1, 1, 1, 1}}}}}}}};
    g.Scene("Range", json::array({{{"name", "Ball"}, {"components", json::array({trail, fade})}}}));
    return g.Start();
}

float Alpha(TestGame& g) {
    return g.Get<TrailRenderer>("/Ball").material().GetColor("_TintColor").a;
}

} // namespace

TEST(FadeTrail, WithTheDefaultsTheAlphaRisesHoldsFallsAndThenStays) {
    TestGame g(RegisterEffectComponents);
    ASSERT_TRUE(StartTrail(g)) << g.ProblemText();
    // Steps of 1/128 s add up exactly, so each frame falls clearly into one window.
    const double dt = 1.0 / 128;
    float last = 0;
    int fadeOutFrames = 0;
    for (int f = 1; f <= 300; ++f) {
        g.Step(1, dt);
        const double t = f * dt;
        const float a = Alpha(g);
        SCOPED_TRACE(t);
        if (t <= 0.1f) {
            EXPECT_NEAR(a, t / 0.1f, 1e-5);
        } else if (t < 1.1f) {
            EXPECT_FLOAT_EQ(a, 1);
        } else if (t < 1.8f) {
            ++fadeOutFrames; // counts from the whole of the window's first frame
            EXPECT_NEAR(a, 1 - fadeOutFrames * dt / 0.7f, 1e-5);
        } else {
            EXPECT_EQ(a, last); // after the window nothing more is written
            EXPECT_LT(a, 0.02f);
        }
        last = a;
        const Color c = g.Get<TrailRenderer>("/Ball").material().GetColor("_TintColor");
        EXPECT_EQ(c.r, 0.5f);
    }
    // One trail line per change of alpha.
    auto lines = g.Events("trail", {{"obj", "/Ball"}});
    ASSERT_FALSE(lines.empty());
    EXPECT_FLOAT_EQ(lines.back()["alpha"].get<float>(), last);
}

TEST(FadeTrail, FramesEndingExactlyOnABoundaryAndAFadeWithoutHold) {
    const double dt = 1.0 / 32; // exact in binary, so sums land on the boundaries
    struct Case {
        const char* what;
        double stay;
        float alphaAtFadeInEnd; // after frame 4, when timeElapsed == fadeInTime
    } cases[] = {
        {"with a hold the fade-in gives 1", 0.5, 1.0f},
        {"without a hold the fade-out runs after it and its alpha stays", 0, 1 - 0.03125f / 0.25f},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame g(RegisterEffectComponents);
        ASSERT_TRUE(
            StartTrail(g, {{"fadeInTime", 0.125}, {"stayTime", c.stay}, {"fadeOutTime", 0.25}}))
            << g.ProblemText();
        g.Step(4, dt);
        EXPECT_FLOAT_EQ(Alpha(g), c.alphaAtFadeInEnd);
    }
}

TEST(FadeTrail, AFadeInOfZeroOrLessIsRaisedToOneHundredthAtStart) {
    for (double fadeIn : {0.0, -1.0}) {
        TestGame g(RegisterEffectComponents);
        ASSERT_TRUE(StartTrail(g, {{"fadeInTime", fadeIn}})) << g.ProblemText();
        g.Step(1, 0.005);
        EXPECT_FLOAT_EQ(g.Get<FadeTrail>("/Ball").fadeInTime, 0.01f);
        EXPECT_NEAR(Alpha(g), 0.5f, 1e-4);
    }
}

TEST(FadeTrail, APausedClockChangesNothingAndAnEmptyFadeOutNeverDivides) {
    TestGame g(RegisterEffectComponents);
    ASSERT_TRUE(StartTrail(g, {{"fadeOutTime", 0}})) << g.ProblemText();
    g.Step(3);
    const float before = Alpha(g);
    const size_t lines = g.Count("trail");
    g.world().time().timeScale = 0;
    g.Step(30);
    EXPECT_EQ(Alpha(g), before);
    EXPECT_EQ(g.Count("trail"), lines);
    g.world().time().timeScale = 1;
    g.StepSeconds(2);
    EXPECT_EQ(Alpha(g), 1); // the hold's alpha stays; the empty fade-out wrote nothing
}
