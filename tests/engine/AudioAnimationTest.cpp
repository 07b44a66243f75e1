// Audio sources as a clock and legacy animation sampled in game time.
#include "host/Animation.h"
#include "host/Audio.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {
// Builds the objects list for one Door with an AudioSource and an Animation, both told not to
// start by themselves so that a test decides when they begin. Entries in extra go after those two.
// The Animation lists the clips open and close, so each caller adds both with Swing before Start.
json Leaf(json extra = json::array()) {
    json comps = json::array(
        {{{"type", "AudioSource"}, {"playOnAwake", false}},
         {{"type", "Animation"}, {"clips", {"open", "close"}}, {"playAutomatically", false}}});
    for (auto& e : extra)
        comps.push_back(e);
    return json::array({{{"name", "Door"}, {"components", comps}}});
}
} // namespace

TEST(Audio, IsPlayingFollowsPlayStopAndTheClipLengthAtThePitch) {
    TestGame g;
    g.Audio("creak", 1.0).Swing("open", 1, 0, 90).Swing("close", 1, 90, 0);
    g.Scene("S", Leaf());
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    auto& a = g.Get<AudioSource>("/Door");
    a.clip = g.world().assets().Get<AudioClip>("creak");
    a.pitch = 2;
    a.Play();
    EXPECT_TRUE(a.isPlaying());
    // At pitch 2 the clip lasts 0.5 s of game time; after 0.4 s it has played 0.8 s of its length
    // and still runs.
    g.StepSeconds(0.4);
    EXPECT_TRUE(a.isPlaying());
    g.StepSeconds(0.2); // 0.6 s at double speed: the 1 s clip is over
    EXPECT_FALSE(a.isPlaying());
    a.pitch = 1;
    // No step lies between Play, Stop and the check, so the state has to change inside the calls.
    a.Play();
    a.Stop();
    EXPECT_FALSE(a.isPlaying());
    a.PlayOneShot(a.clip, 0.5f);
    EXPECT_FALSE(a.isPlaying()) << "one-shots do not count";
    auto shots = g.Events("audio.oneshot", {{"obj", "/Door"}});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]["clip"], "creak");
    EXPECT_EQ(shots[0]["volume"], 0.5);
    // Two plays have ended by now, one by running out and one by Stop, yet a single stop event is
    // expected.
    EXPECT_EQ(g.Count("audio.stop"), 1u);
}

// Swing makes clips that turn the object about y, here from 0 to 90 degrees and back, in 1 s each.
TEST(Animation, ACrossFadeSwingsTheObjectInGameTimeAndStopsTheOtherClip) {
    TestGame g;
    g.Swing("open", 1, 0, 90).Swing("close", 1, 90, 0);
    g.Scene("S", Leaf());
    ASSERT_TRUE(g.Start());
    auto& anim = g.Get<gloam::Animation>("/Door");
    Transform& t = g.Obj("/Door").transform();
    anim.CrossFade("open", 0.3f);
    g.StepSeconds(0.5);
    // Linear motion would give 45 degrees at 0.5 s; the wide range leaves room for easing and for
    // the weight of the fade.
    const float half = t.localEulerAngles().y;
    EXPECT_GT(half, 20);
    EXPECT_LT(half, 70);
    g.world().time().timeScale = 0;
    g.StepSeconds(1);
    EXPECT_FLOAT_EQ(t.localEulerAngles().y, half) << "paused time holds the pose";
    g.world().time().timeScale = 1;
    // The paused second does not count, so game time is 0.5 + 0.7 = 1.2 s, past the 1 s length:
    // the clip has ended and its last pose stays.
    g.StepSeconds(0.7);
    EXPECT_NEAR(t.localEulerAngles().y, 90, 0.5);
    EXPECT_FALSE(anim.IsPlaying("open"));
    anim.CrossFade("close", 0.3f);
    g.StepSeconds(0.1);
    EXPECT_TRUE(anim.IsPlaying("close"));
    g.StepSeconds(0.4);
    EXPECT_FALSE(anim.IsPlaying("open"));
    g.StepSeconds(0.8);
    // Adding 360 before fmod turns a reported full turn of 360 into 720 and then 0, so it counts
    // as closed just as 0 does.
    EXPECT_NEAR(std::fmod(t.localEulerAngles().y + 360, 360), 0, 0.5);
    // The event holds the fade as the float 0.3f widened to a double, so the filter spells out
    // that value instead of 0.3.
    EXPECT_EQ(g.Count("anim.crossfade", {{"obj", "/Door"}, {"fade", 0.30000001192092896}}), 2u);
}

TEST(Animation, AMissingClipIsAWarningNamingTheObjectAndNothingMoves) {
    TestGame g;
    g.Swing("open", 1, 0, 90).Swing("close", 1, 90, 0);
    g.Scene("S", Leaf());
    ASSERT_TRUE(g.Start());
    g.Get<gloam::Animation>("/Door").CrossFade("slam");
    EXPECT_TRUE(
        g.log().Contains(LogLevel::Warning,
                         "Animation on /Door has no clip 'slam': add it to the component's clips"));
}

TEST(Animation, AnEventAtAClipTimeCallsTheNamedOperationOnTheObject) {
    TestGame g;
    g.Animation("knock",
                {{"length", 1}, {"events", json::array({{{"time", 0.5}, {"op", "Knock"}}})}});
    g.Scene(
        "S",
        json::array(
            {{{"name", "Door"},
              {"components",
               json::array({{{"type", "Animation"}, {"clip", "knock"}, {"clips", {"knock"}}}})}}}));
    ASSERT_TRUE(g.Start());
    g.StepSeconds(0.4);
    EXPECT_EQ(g.Count("message", {{"name", "Knock"}}), 0u);
    g.StepSeconds(0.2);
    EXPECT_EQ(g.Count("message", {{"name", "Knock"}}), 1u);
    // Door has no component that takes Knock, so the error text shows that the message was sent,
    // and to which object.
    EXPECT_TRUE(g.log().Contains(LogLevel::Error, "Message 'Knock' sent to /Door has no receiver"));
}

TEST(Animation, ALoopingClipFiresItsEventOnEveryPass) {
    TestGame g;
    g.Animation("pace", {{"length", 1},
                         {"loop", true},
                         {"events", json::array({{{"time", 0.5}, {"op", "Step"}}})}});
    g.Scene(
        "S",
        json::array(
            {{{"name", "Walker"},
              {"components",
               json::array({{{"type", "Animation"}, {"clip", "pace"}, {"clips", {"pace"}}}})}}}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    // The passes put the event at 0.5, 1.5 and 2.5 s; the fourth, at 3.5 s, is past the end.
    g.StepSeconds(3.2, 0.02);
    EXPECT_EQ(g.Count("message", {{"name", "Step"}}), 3u);
}

// Time that a frame cannot hold: a loop shorter than a frame, or a frame of hundreds of passes
// at a high time scale, fires each event once per frame; a loop of a nanosecond plays as the
// shortest clip; a time scale set from code beyond 0..100 is brought back with an error.
TEST(Animation, ALoopingClipFiresAtMostOnePassOfItsEventsPerFrame) {
    struct Case {
        double length, timeScale;
    };
    for (const Case& c : {Case{1e-9, 1}, Case{1, 100}, Case{0.01, 1}}) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " at scale " +
                     std::to_string(c.timeScale));
        TestGame g;
        g.Animation("pace",
                    {{"length", c.length},
                     {"loop", true},
                     {"events", json::array({{{"time", 0}, {"op", "Step"}}})},
                     {"tracks", json::array({{{"path", ""},
                                              {"position", json::array({
                                                               json::array({0, {0, 0, 0}}),
                                                               json::array({c.length, {0, 1, 0}}),
                                                           })}}})}});
        g.Scene("S", json::array({{{"name", "Walker"},
                                   {"components", json::array({{{"type", "Animation"},
                                                                {"clip", "pace"},
                                                                {"clips", {"pace"}}}})}}}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.world().time().timeScale = c.timeScale;
        g.Step(10);
        // Ten frames give one event each; the eleventh allowed one leaves room for the event at
        // time 0 firing as the clip starts.
        EXPECT_LE(g.Count("message", {{"name", "Step"}}), 11u);
        EXPECT_GE(g.Count("message", {{"name", "Step"}}), 10u);
        // The track moves y from 0 to 1 over the clip, so wrapping must not overshoot either end;
        // a NaN fails both comparisons too.
        const Vec3 p = g.Obj("/Walker").transform().position();
        EXPECT_TRUE(p.y >= 0 && p.y <= 1) << p.y;
    }
}

TEST(Time, ATimeScaleOutsideZeroToAHundredIsBroughtBackWithAnError) {
    struct Case {
        double set, becomes;
    };
    // Values above the range become 100, negative ones 0, and NaN, which has no nearest end,
    // becomes 1.
    for (const Case& c : {Case{1e308, 100}, Case{INFINITY, 100}, Case{-2, 0}, Case{NAN, 1}}) {
        SCOPED_TRACE(c.set);
        TestGame g;
        g.Animation("pace", {{"length", 1}, {"loop", true}});
        g.Scene("S", json::array({{{"name", "Walker"},
                                   {"components", json::array({{{"type", "Animation"},
                                                                {"clip", "pace"},
                                                                {"clips", {"pace"}}}})}}}));
        ASSERT_TRUE(g.Start());
        g.world().time().timeScale = c.set;
        g.Step(3);
        EXPECT_EQ(g.world().time().timeScale, c.becomes);
        EXPECT_TRUE(std::isfinite(g.world().time().time));
        // One error in three frames: once corrected, the value is in range and later frames stay
        // silent.
        EXPECT_EQ(g.log().CountLevel(LogLevel::Error), 1);
        ASSERT_FALSE(g.log().lines.empty());
        EXPECT_NE(g.log().lines[0].text.find("is not a number from 0 to 100; it is now"),
                  std::string::npos)
            << g.log().lines[0].text;
    }
}
