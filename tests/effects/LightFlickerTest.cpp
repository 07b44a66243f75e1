// Flickering lights read through the trace's light lines: on and off intervals and the
// intensities of every cycle, with the defaults and with equal bounds, and a paused clock.
#include "effects/EffectComponents.h"
#include "host/Light.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// Starts a scene with one Lamp that has a Light and a LightFlicker. Settings left out of `flicker`
// keep the component's defaults.
bool StartLamp(TestGame& g, json flicker = json::object()) {
    flicker["type"] = "LightFlicker";
    g.Scene("Hall", json::array({{{"name", "Lamp"},
                                  {"components", json::array({{{"type", "Light"}}, flicker})}}}));
    return g.Start();
}

// One stretch between two switches. Its state and intensity come from the light line that begins
// it, and its length is in game seconds.
struct Interval {
    bool on;
    double length;
    float intensity;
};

// The closed intervals of the light lines, in order.
std::vector<Interval> Intervals(const TestGame& g) {
    auto lines = g.Events("light", {{"obj", "/Lamp"}});
    std::vector<Interval> out;
    // The last line has no successor, so its stretch is left out: lines at 0.10, 0.15 and 0.22 s
    // give two intervals, of 0.05 and 0.07 s. Writing i + 1 < size also keeps an empty list from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        out.push_back({lines[i]["enabled"].get<bool>(),
                       lines[i + 1]["gt"].get<double>() - lines[i]["gt"].get<double>(),
                       lines[i]["intensity"].get<float>()});
    return out;
}

} // namespace

TEST(LightFlicker, WithTheDefaultsEveryIntervalAndIntensityStaysWithinItsBounds) {
    TestGame g(RegisterEffectComponents);
    ASSERT_TRUE(StartLamp(g)) << g.ProblemText();
    const double dt = 0.001; // a wait ends in the first frame at or past its end
    g.StepSeconds(3, dt);
    auto intervals = Intervals(g);
    // Intervals of 0.01 to 0.1 s averaging about 0.055 s would give some 54 in 3 s, so 40 leaves
    // room for uneven draws.
    ASSERT_GT(intervals.size(), 40u);
    EXPECT_TRUE(intervals.front().on); // the first switch-on comes at once
    EXPECT_EQ(g.Events("light").front()["f"], 1);
    bool onOff = true;
    // Start at the opposite ends of the 0 to 1 range, so the first lit interval sets both.
    float lo = 1, hi = 0;
    for (size_t i = 0; i < intervals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(intervals[i].on, onOff); // on and off alternate, one line per switch
        onOff = !onOff;
        EXPECT_GE(intervals[i].length, 0.01 - 1e-9);
        // A wait can end up to one frame late but not early, so dt widens the upper bound alone;
        // 1e-9 absorbs rounding in the subtracted times.
        EXPECT_LE(intervals[i].length, 0.1 + dt + 1e-9);
        EXPECT_GE(intervals[i].intensity, 0);
        EXPECT_LE(intervals[i].intensity, 1);
        // The spread is measured over lit intervals; for dark ones the intensity is just held to
        // its range above.
        if (intervals[i].on) lo = std::min(lo, intervals[i].intensity);
        if (intervals[i].on) hi = std::max(hi, intervals[i].intensity);
    }
    EXPECT_LT(lo, 0.2f); // fresh draws spread over the range
    EXPECT_GT(hi, 0.8f);
}

TEST(LightFlicker, EqualBoundsGiveOneIntensityAndOneIntervalLength) {
    TestGame g(RegisterEffectComponents);
    // The flicker speeds are waits in seconds, so a larger value flickers more slowly. Equal
    // bounds leave a random draw a single value to give.
    ASSERT_TRUE(StartLamp(g, {{"minFlickerSpeed", 0.05},
                              {"maxFlickerSpeed", 0.05},
                              {"minLightIntensity", 0.7},
                              {"maxLightIntensity", 0.7}}))
        << g.ProblemText();
    const double dt = 0.001;
    g.StepSeconds(1, dt);
    auto intervals = Intervals(g);
    // Intervals of about 0.05 s give close to 20 in one second, so the loop below cannot pass on
    // an empty list.
    ASSERT_GT(intervals.size(), 10u);
    for (auto& i : intervals) {
        EXPECT_NEAR(i.length, 0.05, dt + 1e-9);
        EXPECT_FLOAT_EQ(i.intensity, 0.7f);
    }
}

TEST(LightFlicker, APausedClockHoldsTheLightAsItIs) {
    TestGame g(RegisterEffectComponents);
    ASSERT_TRUE(StartLamp(g)) << g.ProblemText();
    g.Step(20);
    g.world().time().timeScale = 0;
    const size_t before = g.Count("light");
    auto& light = g.Get<Light>("/Lamp");
    // Copied before the pause, because `light` is a reference and would show the later state.
    const bool on = light.enabled();
    const float intensity = light.intensity();
    // 120 frames last about 2 s, some twenty times the longest wait, so a wait still running would
    // have switched the light.
    g.Step(120);
    EXPECT_EQ(g.Count("light"), before);
    EXPECT_EQ(light.enabled(), on);
    EXPECT_EQ(light.intensity(), intensity);
    g.world().time().timeScale = 1;
    // 20 frames are about 0.33 s, more than three of the longest waits, so at least one switch
    // must follow once the clock runs again.
    g.Step(20);
    EXPECT_GT(g.Count("light"), before);
}

TEST(EffectParts, AMissingLightOrTrailIsNamedOnceAndTheFrameGoesOn) {
    for (const char* type : {"LightFlicker", "FadeTrail"}) {
        SCOPED_TRACE(type);
        TestGame g(RegisterEffectComponents);
        g.Scene("Hall",
                json::array({{{"name", "Bare"}, {"components", json::array({{{"type", type}}})}}}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        // Thirty frames with one warning expected: the missing part is reported once and not on
        // every frame.
        g.Step(30);
        EXPECT_EQ(g.log().CountLevel(LogLevel::Warning), 1);
        EXPECT_EQ(g.log().CountLevel(LogLevel::Error), 0);
        // Reads the first log line, so the warning must come before anything else that is logged.
        EXPECT_TRUE(g.log().lines.at(0).text.find("/Bare") != std::string::npos);
    }
}
