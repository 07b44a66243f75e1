// Loose props of both kinds: their set-up at creation, hard and soft contacts with the one
// draw that serves both tests, bounce sounds, and re-enabling after the collider was lost.
#include "host/Audio.h"
#include "host/Physics.h"
#include "props/PhysicalProp.h"
#include "props/PropComponents.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// Both component types must behave alike, so nearly every test runs once for each.
const char* const kKinds[] = {"mn_DropObject", "mn_FallingObject"};

// The settings are copied key by key into the prop's own component. The body's limit of 7 and
// playOnAwake are set on purpose to values that the prop has to overwrite. Tests also rely on the
// order of the components: the body is at index 0 and the prop at index 3.
json Crate(const char* kind, json settings = json::object(), json pos = {0, 0.5, 0}) {
    json prop = {{"type", kind}};
    for (auto& [k, v] : settings.items())
        prop[k] = v;
    return {{"name", "Crate"},
            {"position", pos},
            {"components", json::array({{{"type", "RigidBody"}, {"maxAngularVelocity", 7}},
                                        {{"type", "BoxCollider"}},
                                        {{"type", "AudioSource"}, {"playOnAwake", true}},
                                        prop})}};
}

// The box is 1 thick with its centre at -0.5, so its top lies at height 0 and heights in the tests
// can be read as heights above the floor.
json Floor() {
    return {{"name", "Floor"},
            {"position", {0, -0.5, 0}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", {20, 1, 20}}}})}};
}

// Both clips are registered before the scene is started, because the settings may name them as
// bounce sounds.
bool StartProp(TestGame& g, const char* kind, json settings = json::object(),
               json pos = {0, 0.5, 0}) {
    g.Audio("thud", 0.3).Audio("clack", 0.2);
    g.Scene("Props", json::array({Floor(), Crate(kind, std::move(settings), std::move(pos))}));
    return g.Start();
}

// Only the relative velocity is filled in, so a test can choose the speed of a contact exactly and
// without running the physics.
Collision Hit(float speed) {
    Collision c;
    c.relativeVelocity = Vec3(0, speed, 0);
    return c;
}

// The draws the next contact will make, read from a copy of the shared generator.
struct NextDraws {
    float r;
    Vec3 euler;
};
// Works on a copy, so looking ahead does not advance the world's generator. The order matters:
// first the single value, then the rotation, as the prop draws them. A prop that drew in another
// order would fail the comparison of its torque.
NextDraws Peek(World& w) {
    Random copy = w.random();
    NextDraws d;
    d.r = copy.Value();
    d.euler = QuatToEuler(copy.Rotation());
    return d;
}

} // namespace

TEST(PropSetup, CreationSilencesPlayOnAwakeAndDopplerAndEnablingFreesTheBody) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        TestGame g(RegisterPropComponents);
        ASSERT_TRUE(StartProp(g, kind)) << g.ProblemText();
        auto& audio = g.Get<AudioSource>("/Crate");
        EXPECT_FALSE(audio.playOnAwake);
        EXPECT_EQ(audio.dopplerLevel, 0);
        auto& body = g.Get<RigidBody>("/Crate");
        EXPECT_EQ(body.maxAngularVelocity, 100);
        // Default constraints freeze nothing, so the body is free to move and turn.
        EXPECT_EQ(body.constraints, RigidbodyConstraints{});
    }
}

TEST(PropSetup, EnablingStopsTheBodyWhicheverComponentIsListedFirst) {
    for (const char* kind : kKinds)
        for (bool propFirst : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (propFirst ? ", prop first" : ", body first"));
            json crate = Crate(kind);
            json& comps = crate["components"];
            // The scene gives the body a speed of 5, so a velocity of zero after the start can
            // only come from the prop being enabled.
            comps[0]["velocity"] = {3, 4, 0};
            // Exchanges body and prop in the list, so the prop is created before the body it has
            // to stop.
            if (propFirst) std::swap(comps[0], comps[3]);
            TestGame g(RegisterPropComponents);
            g.Scene("Props", json::array({Floor(), crate}));
            ASSERT_TRUE(g.Start()) << g.ProblemText();
            auto& body = g.Get<RigidBody>("/Crate");
            EXPECT_EQ(body.velocity(), Vec3(0));
            EXPECT_EQ(body.maxAngularVelocity, 100);
            g.Step(5, 0.02);
            // Five steps make a tenth of a second. The limit leaves room for settling on the floor
            // but is far below the 5 the scene asked for, so a velocity applied late would show.
            EXPECT_LT(glm::length(body.velocity()), 0.5f);
        }
}

TEST(PropContact, AHardContactSpinsThePropAndPlaysOneBounceSoundAtTheTimeScale) {
    for (const char* kind : kKinds)
        for (double timeScale : {1.0, 0.5}) {
            SCOPED_TRACE(std::string(kind) + " at " + std::to_string(timeScale));
            TestGame g(RegisterPropComponents);
            ASSERT_TRUE(StartProp(g, kind, {{"m_BounceSounds", {"thud", "clack"}}}))
                << g.ProblemText();
            g.world().time().timeScale = timeScale;
            // The prop is fetched by its base class, so the same call serves both kinds.
            auto& prop = *g.Obj("/Crate").GetComponent<PhysicalProp>();
            // A speed of 2.01 is just over the limit of 2. The call is made directly and no step
            // follows, so the physics adds no contact of its own to the counts.
            prop.OnCollisionEnter(Hit(2.01f));
            auto torques = g.Events("torque", {{"obj", "/Crate"}});
            ASSERT_EQ(torques.size(), 1u);
            EXPECT_EQ(torques[0]["space"], "self");
            auto shots = g.Events("audio.oneshot", {{"obj", "/Crate"}});
            ASSERT_EQ(shots.size(), 1u);
            // The pitch follows the time scale, so at half speed the sound is played at 0.5, while
            // the volume stays at 1.
            EXPECT_DOUBLE_EQ(shots[0]["pitch"].get<double>(), timeScale);
            EXPECT_DOUBLE_EQ(shots[0]["volume"].get<double>(), 1);
            EXPECT_TRUE(g.Get<BoxCollider>("/Crate").enabled());
        }
}

TEST(PropContact, ARelativeSpeedOfExactlyTwoIsSoft) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        TestGame g(RegisterPropComponents);
        ASSERT_TRUE(StartProp(g, kind, {{"m_BounceSounds", {"thud"}}})) << g.ProblemText();
        // 2 has an exact float value, so this tests the comparison itself: a contact is hard only
        // above 2.
        g.Obj("/Crate").GetComponent<PhysicalProp>()->OnCollisionEnter(Hit(2.0f));
        EXPECT_EQ(g.Count("torque"), 0u);
        EXPECT_EQ(g.Count("audio.oneshot"), 0u);
        EXPECT_TRUE(g.Get<BoxCollider>("/Crate").enabled()) << "persistence 1 keeps it";
    }
}

TEST(PropContact, OneDrawDecidesTheSpinsSignAndTheSoftContactsLossOfTheCollider) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        TestGame g(RegisterPropComponents);
        // With a persistence of 0.5 the soft contact's limit equals the one that decides the sign
        // of the spin, so both kinds of contact are checked against the same threshold.
        ASSERT_TRUE(StartProp(g, kind, {{"m_Persistence", 0.5}})) << g.ProblemText();
        auto& prop = *g.Obj("/Crate").GetComponent<PhysicalProp>();
        auto& box = g.Get<BoxCollider>("/Crate");
        int negative = 0, positive = 0, lost = 0, kept = 0;
        for (int i = 0; i < 60; ++i) {
            // This has to be read anew before each contact, since the contact itself uses up
            // draws.
            const NextDraws next = Peek(g.world());
            // Clearing the trace makes the torque counts below speak of this contact alone.
            g.ClearTrace();
            // Even rounds make a hard contact and odd rounds a soft one, 30 of each.
            if (i % 2 == 0) {
                prop.OnCollisionEnter(Hit(5));
                auto torques = g.Events("torque");
                ASSERT_EQ(torques.size(), 1u);
                const Vec3 t = {torques[0]["vector"][0].get<float>(),
                                torques[0]["vector"][1].get<float>(),
                                torques[0]["vector"][2].get<float>()};
                // The torque is the random angles times 0.15, turned negative when the draw is
                // above 0.5. A draw of 0.7 with angles (100, 200, 40) gives (-15, -30, -6).
                const float sign = next.r > 0.5f ? -1.f : 1.f;
                EXPECT_NEAR(glm::distance(t, next.euler * 0.15f * sign), 0, 1e-3);
                for (int k = 0; k < 3; ++k) {
                    // The angles stay below 360 degrees, and 360 times 0.15 is 54.
                    EXPECT_LT(std::fabs(t[k]), 54);
                    // The angles are not negative, so the single sign decides all three
                    // components; a component of exactly 0 has no sign to check.
                    EXPECT_TRUE(t[k] == 0 || (t[k] > 0) == (sign > 0)) << "one sign for all three";
                }
                (sign < 0 ? negative : positive) += 1;
            } else {
                // An earlier soft contact may have switched the collider off, which would make
                // this round's result meaningless.
                box.SetEnabled(true);
                prop.OnCollisionEnter(Hit(1));
                EXPECT_EQ(g.Count("torque"), 0u);
                // The collider is lost when the draw is above the persistence: 0.7 loses it, 0.3
                // keeps it.
                EXPECT_EQ(box.enabled(), !(next.r > 0.5f));
                (box.enabled() ? kept : lost) += 1;
            }
        }
        // These four make sure that both outcomes of both kinds of contact came up; otherwise a
        // prop with one fixed outcome could pass on one-sided draws.
        EXPECT_GT(negative, 0);
        EXPECT_GT(positive, 0);
        EXPECT_GT(lost, 0);
        EXPECT_GT(kept, 0);
    }
}

TEST(PropContact, PersistenceOneNeverLosesTheColliderAndZeroLosesItUnlessTheDrawIsZero) {
    struct Case {
        float persistence;
        bool loses;
    };
    // No draw exceeds 1, so a persistence of 1 or 1.5 never loses the collider. At 0 any draw
    // above 0 loses it, and a draw of exactly 0 keeps it.
    for (const char* kind : kKinds)
        for (const Case& c : {Case{1, false}, Case{1.5f, false}, Case{0, true}}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(c.persistence));
            TestGame g(RegisterPropComponents);
            ASSERT_TRUE(StartProp(g, kind, {{"m_Persistence", c.persistence}}));
            auto& prop = *g.Obj("/Crate").GetComponent<PhysicalProp>();
            auto& box = g.Get<BoxCollider>("/Crate");
            for (int i = 0; i < 30; ++i) {
                box.SetEnabled(true);
                const float r = Peek(g.world()).r;
                prop.OnCollisionEnter(Hit(0.5f));
                // The expected result is worked out from the draw that was read ahead, so the rare
                // draw of 0 is judged correctly too.
                EXPECT_EQ(!box.enabled(), c.loses && r > 0) << "r = " << r;
            }
        }
}

// With no sounds in the settings there is nothing to pick from, and the spin must not depend on
// that.
TEST(PropContact, AHardContactWithoutSoundsStillSpins) {
    TestGame g(RegisterPropComponents);
    ASSERT_TRUE(StartProp(g, "mn_FallingObject"));
    g.Obj("/Crate").GetComponent<PhysicalProp>()->OnCollisionEnter(Hit(3));
    EXPECT_EQ(g.Count("torque"), 1u);
    EXPECT_EQ(g.Count("audio.oneshot"), 0u);
}

// Here the contacts come from the physics and not from a direct call, so this also covers the way
// from a real collision to the prop.
TEST(PropFall, ADroppedCrateHitsTheFloorHardSpinsAndBounces) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        TestGame g(RegisterPropComponents);
        ASSERT_TRUE(StartProp(g, kind, {{"m_BounceSounds", {"thud"}}}, {0, 4, 0}))
            << g.ProblemText();
        g.StepSeconds(2, 0.02);
        EXPECT_GE(g.Count("torque", {{"obj", "/Crate"}}), 1u);
        EXPECT_GE(g.Count("audio.oneshot", {{"obj", "/Crate"}}), 1u);
        // The number of bounces is left open, but each hard contact must give one spin and one
        // sound, so the two counts agree.
        EXPECT_EQ(g.Count("torque"), g.Count("audio.oneshot"));
        EXPECT_GT(g.Obj("/Crate").transform().position().y, 0.2f) << "still on the floor";
    }
}

// The low start keeps the landing soft. A hard contact spins the prop and leaves its collider on,
// so a drop from higher up could not show the loss at the first touch.
TEST(PropFall, APropThatLostItsColliderFallsThroughAndReEnablingPutsItBackAtRest) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        TestGame g(RegisterPropComponents);
        // Persistence below 0: every soft contact takes the collider.
        ASSERT_TRUE(StartProp(g, kind, {{"m_Persistence", -1}}, {0, 0.52, 0})) << g.ProblemText();
        g.StepSeconds(1, 0.02);
        auto& box = g.Get<BoxCollider>("/Crate");
        EXPECT_FALSE(box.enabled());
        EXPECT_LT(g.Obj("/Crate").transform().position().y, -0.5f) << "dropped through the floor";
        auto& body = g.Get<RigidBody>("/Crate");
        // Disturbs the constraints and the spin limit so that the checks at the end prove a reset;
        // left alone, they would still hold the values from the first enabling.
        body.constraints.freezeRotationX = true;
        body.maxAngularVelocity = 3;
        body.SettingsChanged();
        // The body is still falling, so the zero velocity expected below is a change and not the
        // state it was in anyway.
        EXPECT_GT(glm::length(body.velocity()), 1);

        auto* prop = g.Obj("/Crate").GetComponent<PhysicalProp>();
        // Switching the component off and on runs its enabling code again. The crate is lifted
        // above the floor in between, so the collider does not come back inside or below it.
        prop->SetEnabled(false);
        g.Obj("/Crate").transform().SetPosition(Vec3(0, 3, 0));
        prop->SetEnabled(true);
        EXPECT_TRUE(box.enabled());
        // No step has run since the enabling, so gravity has had no time to act and exact zeros
        // can be expected.
        EXPECT_EQ(body.velocity(), Vec3(0));
        EXPECT_EQ(body.angularVelocity(), Vec3(0));
        EXPECT_EQ(body.constraints, RigidbodyConstraints{});
        EXPECT_EQ(body.maxAngularVelocity, 100);
    }
}

// Props of every size and weight a scene may hold, dropped onto a floor: none is thrown back
// up, and every crate comes to rest within a few body lengths of where it landed (a ball may
// roll on). The table is one scene, the props far apart.
TEST(PropFall, PropsOfAnySizeAndMassDroppedFromUpToFiveMetresComeToRestWhereTheyLand) {
    struct Case {
        const char* shape;
        float size, mass, height;
    };
    // Two shapes, four sizes, three masses and three heights give 72 cases.
    std::vector<Case> cases;
    for (const char* shape : {"BoxCollider", "SphereCollider"})
        for (float size : {0.01f, 0.03f, 0.1f, 0.5f})
            for (float mass : {0.01f, 0.2f, 1.0f})
                for (float height : {0.5f, 2.0f, 5.0f})
                    cases.push_back({shape, size, mass, height});
    json objects = json::array({Floor()});
    // The floor is widened to reach from -200 to 200, which holds the whole grid of props with
    // room to roll.
    objects[0]["components"][0]["size"] = {400, 1, 400};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        json collider = {{"type", c.shape}};
        if (std::string(c.shape) == "BoxCollider")
            collider["size"] = {c.size, c.size, c.size};
        else
            collider["radius"] = c.size / 2;
        // Rows hold 60 props, 5 apart. Prop 61 is the second of the second row: x is -150 + 5 =
        // -145 and z is -150 + 5 = -145.
        const float x = -150.0f + 5.0f * static_cast<float>(i % 60);
        const float z = -150.0f + 5.0f * static_cast<float>(i / 60);
        // Half the size is added to the height because the position is that of the centre. The
        // tilt makes a box land on a corner or an edge, which is harder to settle than a flat
        // face. The two kinds alternate from prop to prop, 36 of each.
        objects.push_back({{"name", "P" + std::to_string(i)},
                           {"position", {x, c.height + c.size / 2, z}},
                           {"rotation", {17, 29, 41}},
                           {"components", json::array({{{"type", "RigidBody"}, {"mass", c.mass}},
                                                       collider,
                                                       {{"type", "AudioSource"}},
                                                       {{"type", kKinds[i % 2]},
                                                        {"m_BounceSounds", {"thud"}}}})}});
    }
    TestGame g(RegisterPropComponents);
    g.Audio("thud", 0.3);
    g.Scene("Drops", objects);
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    // Taken before the first step, so the drift further down is measured from the point of
    // release.
    std::vector<Vec3> start;
    for (size_t i = 0; i < cases.size(); ++i)
        start.push_back(g.Obj("/P" + std::to_string(i)).transform().position());
    g.StepSeconds(1.2, 0.02); // every prop has landed
    std::vector<float> peak(cases.size(), 0);
    // Follows the props for 240 frames, or 4.8 seconds, and keeps the highest point of each, so a
    // short hop is caught even if the prop lies still at the end.
    for (int frame = 0; frame < 240; ++frame) {
        g.Step(1, 0.02);
        for (size_t i = 0; i < cases.size(); ++i)
            peak[i] = std::max(peak[i], g.Obj("/P" + std::to_string(i)).transform().position().y);
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.shape) + " of " + std::to_string(c.size) + " m, " +
                     std::to_string(c.mass) + " kg from " + std::to_string(c.height) + " m");
        const std::string path = "/P" + std::to_string(i);
        const Vec3 p = g.Obj(path).transform().position();
        // The limit is the smaller of the drop height and twice the size: 0.02 for the smallest
        // props, and 0.5 for the largest one dropped from 0.5.
        EXPECT_LT(peak[i], std::min(c.height, 2 * c.size)) << "thrown back up";
        EXPECT_GT(p.y, 0) << "fell through the floor";
        // Balls are held to the two checks above only, since rolling on breaks the limits for
        // drift and rest.
        if (std::string(c.shape) != "BoxCollider") continue;
        // The height is set to 0 so that the fall itself does not count as drift.
        const float drift = glm::length(Vec3(p.x - start[i].x, 0, p.z - start[i].z));
        // The fixed 0.1 gives the smallest crates some room: at a size of 0.01 the limit is 0.2,
        // at 0.5 it is 5.1.
        EXPECT_LT(drift, 10 * c.size + 0.1f) << "slid or tumbled away";
        // A cube lying flat has its centre at half its size, so one of 0.5 rests at 0.25, well
        // under this limit.
        EXPECT_LT(p.y, c.size) << "not lying on the floor";
        EXPECT_LT(glm::length(g.Get<RigidBody>(path).velocity()), 0.01f) << "still moving";
    }
}
