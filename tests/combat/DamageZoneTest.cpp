// Damage zones stepped one physics step per frame: amounts, the per-step and per-collider
// application, the ignore mask over every layer, pain sounds, and where the message goes.
#include "CombatScenes.h"

#include "combat/Trigger_Damage.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Every test here counts messages per physics step. A frame of exactly this length holds one step,
// so g.Step(9, kStep) means nine applications to a collider that stays inside.
constexpr double kStep = 0.02; // one frame, one physics step

// The tests reach into the component array by position: 0 is the trigger box, 1 the audio source,
// 2 the damage component. Keep that order when adding to it. The box is 4 m wide around the
// origin, so its faces lie 2 m out.
json Zone(json settings = json::object()) {
    // Settings are merged over the bare component, so a key left out leaves the component's own
    // default in force.
    json z = {{"type", "Trigger_Damage"}};
    for (auto& [k, v] : settings.items())
        z[k] = v;
    return {{"name", "Zone"},
            {"layer", 27},
            {"components",
             json::array({{{"type", "BoxCollider"}, {"size", {4, 4, 4}}, {"isTrigger", true}},
                          {{"type", "AudioSource"}, {"playOnAwake", false}},
                          z})}};
}

// A kinematic body with one small collider and a probe, `z` metres along Z.
json Victim(const std::string& name, float z, int layer = 0, json children = json::array()) {
    // The sphere must stay at index 1, since the capsule test replaces that entry. With a radius
    // of 0.25, a victim is clear of the zone once its centre is more than 2.25 m away.
    return {{"name", name},
            {"layer", layer},
            {"position", {0, 0, z}},
            {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                        {{"type", "SphereCollider"}, {"radius", 0.25}},
                                        {{"type", "DamageProbe"}}})},
            {"children", children}};
}

// Both clips are registered whether or not the settings name them, so each test can pick its
// sounds through the settings alone. The result is that of Start, to be asserted by the caller.
bool StartZone(TestGame& g, json zoneSettings, json others) {
    g.Audio("ouch", 0.4).Audio("argh", 0.6);
    json objects = json::array({Zone(std::move(zoneSettings))});
    for (auto& o : others)
        objects.push_back(o);
    g.Scene("Zone", objects);
    return g.Start();
}

std::vector<float> Amounts(TestGame& g, const std::string& path) {
    std::vector<float> out;
    for (const Value& v : g.Get<DamageProbe>(path).received) {
        // A damage record here would fail the check, as the zone's message carries a plain float.
        // The check doesn't stop the loop, so the counts are still compared afterwards.
        EXPECT_NE(v.As<float>(), nullptr) << "the zone sends the bare amount";
        out.push_back(v.AsFloat());
    }
    return out;
}

} // namespace

TEST(DamageZone, AColliderInsideIsHurtOnceOnEntryAndOnceEveryPhysicsStepItStays) {
    TestGame g(RegisterCombat);
    ASSERT_TRUE(StartZone(g, json::object(), json::array({Victim("Victim", 10)})))
        << g.ProblemText();
    g.Step(3, kStep);
    EXPECT_TRUE(Amounts(g, "/Victim").empty());
    g.Obj("/Victim").transform().SetPosition(Vec3(0));
    g.Step(1, kStep);
    // One message, not two: the step of entry must not apply damage once for entering and again
    // for staying.
    EXPECT_EQ(Amounts(g, "/Victim").size(), 1u);
    g.Step(9, kStep);
    EXPECT_EQ(Amounts(g, "/Victim").size(), 10u);
    // Leaving stops it at once.
    g.Obj("/Victim").transform().SetPosition(Vec3(0, 0, 10));
    g.Step(5, kStep);
    EXPECT_EQ(Amounts(g, "/Victim").size(), 10u);
}

TEST(DamageZone, TheAmountLiesBetweenLowAndHighOrIsExactlyHighWhenNotVaried) {
    struct Case {
        const char* name;
        json settings;
        float lo, hi;
    };
    // The last case shows that the low bound plays no part when the amount isn't varied: with a
    // range of 2 to 3 each amount is 3. The first two cases pin the component's defaults.
    const Case cases[] = {{"defaults", json::object(), 0.001f, 0.01f},
                          {"not varied", {{"VaryDamage", false}}, 0.01f, 0.01f},
                          {"own range", {{"DamageLow", 2}, {"DamageHigh", 3}}, 2, 3},
                          {"own high, not varied",
                           {{"DamageLow", 2}, {"DamageHigh", 3}, {"VaryDamage", false}},
                           3,
                           3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(RegisterCombat);
        ASSERT_TRUE(StartZone(g, c.settings, json::array({Victim("Victim", 0)})))
            << g.ProblemText();
        g.Step(40, kStep);
        auto amounts = Amounts(g, "/Victim");
        ASSERT_EQ(amounts.size(), 40u);
        std::set<float> distinct(amounts.begin(), amounts.end());
        for (float a : amounts) {
            EXPECT_GE(a, c.lo);
            EXPECT_LE(a, c.hi);
        }
        // Both directions are checked: a fixed amount gives one distinct value in 40, while a
        // varied one must give at least two, which catches a draw made once and then reused.
        EXPECT_EQ(distinct.size() == 1, c.lo == c.hi);
        EXPECT_FLOAT_EQ(g.Get<Trigger_Damage>("/Zone").lastDamage(), amounts.back());
    }
}

TEST(DamageZone, EachColliderOfABodyIsHurtByItselfAndOnlyItsOwnObjectHearsIt) {
    TestGame g(RegisterCombat);
    // The arm has a collider but no rigid body of its own, so it belongs to the body's compound.
    // Its sphere spans 0.3 to 0.7 m along X, clear of the body's 0.25 m sphere. The hand has a
    // probe and no collider, so it could only hear a message passed down to it.
    json arm = {
        {"name", "Arm"},
        {"position", {0.5, 0, 0}},
        {"components",
         json::array({{{"type", "SphereCollider"}, {"radius", 0.2}}, {{"type", "DamageProbe"}}})},
        {"children", json::array({{{"name", "Hand"},
                                   {"components", json::array({{{"type", "DamageProbe"}}})}}})}};
    ASSERT_TRUE(StartZone(g, json::object(), json::array({Victim("Body", 0, 0, {arm})})))
        << g.ProblemText();
    g.Step(5, kStep);
    // The body's own collider reaches the body's object; the arm's reaches the arm, not the
    // body above it nor the hand below.
    EXPECT_EQ(Amounts(g, "/Body").size(), 5u);
    EXPECT_EQ(Amounts(g, "/Body/Arm").size(), 5u);
    EXPECT_TRUE(Amounts(g, "/Body/Arm/Hand").empty());
}

TEST(DamageZone, TheIgnoreMaskSparesEveryLayerItHoldsAndNoOther) {
    for (int layer = 0; layer < 32; ++layer) {
        SCOPED_TRACE(layer);
        struct Case {
            json mask;
            bool hurt;
        };
        // The mask is given in two forms, a list of layer numbers and a raw bit mask. For layer 5
        // the second case is every bit but bit 5, 0xFFFFFFDF. The unsigned type keeps layer 31
        // from shifting into a sign bit.
        const Case cases[] = {{json::array({layer}), false},
                              {json(~(uint32_t{1} << layer)), true},
                              {nullptr, true}}; // the default: no layers
        for (const Case& c : cases) {
            TestGame g(RegisterCombat);
            json settings = json::object();
            // Null leaves the key out entirely, so that case exercises the default rather than a
            // written empty mask.
            if (!c.mask.is_null()) settings["ignoreMask"] = c.mask;
            ASSERT_TRUE(StartZone(g, settings, json::array({Victim("Victim", 0, layer)})))
                << g.ProblemText();
            g.Step(2, kStep);
            EXPECT_EQ(Amounts(g, "/Victim").size(), c.hurt ? 2u : 0u) << c.mask.dump();
        }
    }
}

TEST(DamageZone, EveryApplicationPlaysOnePainSoundLayeredAtADrawnPitchTimesTheTimeScale) {
    for (double timeScale : {1.0, 0.5}) {
        SCOPED_TRACE(timeScale);
        TestGame g(RegisterCombat);
        ASSERT_TRUE(
            StartZone(g, {{"m_DamageSounds", {"ouch", "argh"}}, {"SoundDamagePitch", {0.8, 1.2}}},
                      json::array({Victim("A", 0), Victim("B", 1)})))
            << g.ProblemText();
        g.world().time().timeScale = timeScale;
        // The frame is lengthened to offset the time scale: at 0.5 it lasts 0.04 s, which scales
        // back to one 0.02 s physics step. Both scales therefore give 20 steps for two victims, 40
        // applications.
        g.Step(20, kStep / timeScale);
        const size_t applications = Amounts(g, "/A").size() + Amounts(g, "/B").size();
        EXPECT_EQ(applications, 40u);
        auto shots = g.Events("audio.oneshot", {{"obj", "/Zone"}});
        EXPECT_EQ(shots.size(), applications);
        std::set<std::string> clips;
        for (auto& s : shots) {
            // At half speed the drawn range of 0.8 to 1.2 becomes 0.4 to 0.6. The small margin
            // absorbs float rounding.
            EXPECT_GE(s["pitch"].get<double>(), 0.8 * timeScale - 1e-5);
            EXPECT_LE(s["pitch"].get<double>(), 1.2 * timeScale + 1e-5);
            clips.insert(s["clip"].get<std::string>());
        }
        // Both clips must turn up among the 40 draws, so a zone stuck on its first sound fails.
        EXPECT_EQ(clips.size(), 2u);
        EXPECT_EQ(g.Count("audio.play"), 0u) << "one-shots, never a restart";
    }
}

TEST(DamageZone, AZoneWithoutSoundsLeavesItsAudioSourceAlone) {
    TestGame g(RegisterCombat);
    ASSERT_TRUE(StartZone(g, json::object(), json::array({Victim("Victim", 0)})));
    g.Step(5, kStep);
    EXPECT_EQ(g.Count("audio.oneshot"), 0u);
    // The pitch is checked too, because a zone with nothing to play must not write a drawn pitch
    // to the source.
    EXPECT_FLOAT_EQ(g.Get<AudioSource>("/Zone").pitch, 1);
}

TEST(DamageZone, PainSoundsWithoutAnAudioSourceAreReportedOnceAndTheDamageGoesOn) {
    TestGame g(RegisterCombat);
    json zone = Zone({{"m_DamageSounds", {"ouch"}}});
    // Index 1 is the audio source. The scene is put together by hand because StartZone builds its
    // zone with that source in place.
    zone["components"].erase(1);
    g.Audio("ouch", 0.4);
    g.Scene("Zone", json::array({zone, Victim("Victim", 0)}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(5, kStep);
    EXPECT_EQ(Amounts(g, "/Victim").size(), 5u);
    EXPECT_EQ(g.log().CountOf(LogLevel::Warning,
                              "Trigger_Damage on /Zone has pain sounds but no AudioSource; add "
                              "one to play them"),
              1);
}

TEST(DamageZone, AColliderThatLeavesStopsBeingHurtWhileAnotherStaysInside) {
    // Both bodies kinematic, the leaving one walked out in steps of 1.5 m as a player would be.
    for (float step : {10.0f, 1.5f, 0.3f}) {
        SCOPED_TRACE(step);
        TestGame g(RegisterCombat);
        ASSERT_TRUE(
            StartZone(g, json::object(), json::array({Victim("Stays", 1), Victim("Leaves", 0)})))
            << g.ProblemText();
        g.Step(5, kStep);
        ASSERT_EQ(Amounts(g, "/Leaves").size(), 5u);
        float z = 0;
        // The strides cover a jump straight out (10), a crossing in two moves to -3 (1.5) and a
        // slow slide through the face, ending near -2.4 after eight moves (0.3).
        while (z > -2.25f) { // out once the sphere clears the zone's face at -2
            z -= step;
            g.Obj("/Leaves").transform().SetPosition(Vec3(0, 0, z));
            g.Step(1, kStep);
        }
        // Read after the step that took the body out, so damage from partial overlap on the way is
        // already counted and the next ten steps must add nothing.
        const size_t out = Amounts(g, "/Leaves").size();
        g.Step(10, kStep);
        EXPECT_EQ(Amounts(g, "/Leaves").size(), out) << "hurt after leaving";
        // The other body gets 5 steps, at least one from the walk and 10 more, so it proves that
        // the zone was still working all the while.
        EXPECT_GE(Amounts(g, "/Stays").size(), 15u);
    }
}

// A kinematic capsule (the usual player body) walked out of a zone in which another body
// stays: the physics once kept reporting Stay for it from a stale contact.
TEST(DamageZone, ACapsuleThatLeavesStopsBeingHurtWhileAnotherStaysInside) {
    TestGame g(RegisterCombat);
    json zone = Zone();
    // The zone spans 0 to 1 in height and -9.5 to -6.5 along Z. The rubble's small sphere lies
    // wholly inside, and the capsule, reaching from 0.1 to 1.9, overlaps it in height.
    zone["position"] = {0, 0.5, -8};
    zone["components"][0]["size"] = {3, 1, 3};
    json player = Victim("Leaves", 0);
    player["position"] = {0, 1, 0};
    player["components"][1] = {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.8}};
    json rubble = Victim("Stays", 0);
    rubble["position"] = {0.8, 0.3, -8.5};
    g.Scene("Zone", json::array({zone, player, rubble}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    // The walk goes from outside to the near face, the centre, the far face and outside again,
    // resting 25 steps at each stop so that contacts settle before the next move.
    for (float z : {-5.0f, -6.5f, -8.0f, -9.5f, -11.0f}) {
        g.Obj("/Leaves").transform().SetPosition(Vec3(0, 1, z));
        g.Step(25, kStep);
    }
    const size_t out = Amounts(g, "/Leaves").size();
    g.Step(25, kStep);
    EXPECT_EQ(Amounts(g, "/Leaves").size(), out) << "hurt after leaving";
}
