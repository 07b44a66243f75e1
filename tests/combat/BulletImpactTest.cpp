// Hit-scan bullets, shot from a gun in small scenes: misses, marks, spin, pushes, effects by
// tag, impact sounds, the damage message and the bullet's removal.
#include "CombatScenes.h"
#include "kits/shooter/DamageRecord.h"

#include <cmath>
#include <glm/gtx/quaternion.hpp>
#include <set>

using namespace gloam;
using namespace gloam::test;

namespace {

// The two bullet component types, used as BulletSpec::kind. Tests that loop over this array state
// behaviour both kinds must share. Where the kinds differ, as in the damage argument and the
// player mask, the tests name the kind themselves.
const char* const kKinds[] = {"HitscanBulletNew", "HitscanBullet_1"};

// A gun at the origin and one wall 5 m ahead, tagged `tag`.
bool StartRange(TestGame& g, const BulletSpec& bullet, json wall, json extra = json::array()) {
    // Effects, clips and the bullet template are registered before the scene is built and started.
    // Settings that live in the running world, such as the time scale, fixed step or random seed,
    // are changed by the callers after this function has returned.
    AddEffects(g);
    g.Audio("ping", 0.3).Audio("preset", 5);
    AddBullet(g, bullet);
    // The gun and the wall come first and `extra` goes beside them as further root objects. Tests
    // whose real target is in `extra` pass a wall at 50 m to fill the `wall` slot behind it.
    json objects = json::array({Gun("Player", {0, 0, 0}), wall});
    for (auto& e : extra)
        objects.push_back(e);
    g.Scene("Range", objects);
    // False means the game did not start; callers assert on it and print g.ProblemText().
    return g.Start();
}

// A bullet with the effect settings and a single impact clip, so a hit plays "ping" unless the
// test changes the list. Changes to the returned spec must be made before it goes to StartRange or
// AddBullet. A test that builds its scene without StartRange has to register "ping" itself.
BulletSpec WithEffects(std::string kind = "HitscanBulletNew") {
    BulletSpec s;
    s.kind = std::move(kind);
    s.settings = EffectSettings();
    s.settings["m_ImpactSounds"] = {"ping"};
    return s;
}

// The angle, in degrees, that `mark` is turned about its own forward axis from the rotation
// that looks along `normal`.
float SpinAbout(const Transform& mark, const Vec3& normal) {
    // Expresses the mark's rotation in the frame that looks along `normal`. If the mark faces
    // along the normal, what remains is a pure turn about z, so the turned x axis stays in the xy
    // plane and atan2 reads the angle. A quarter turn sends (1, 0, 0) to (0, 1, 0), giving
    // atan2(1, 0) = 90 degrees. For a mark that faces elsewhere the result means little, so check
    // the forward axis as well.
    const Quat rel = glm::inverse(LookRotation(normal)) * mark.rotation();
    const Vec3 right = rel * Vec3(1, 0, 0);
    float deg = glm::degrees(std::atan2(right.y, right.x));
    // atan2 gives -180 to 180; negative angles are moved up a full turn, so -90 becomes 270.
    if (deg < 0) deg += 360;
    return deg;
}

} // namespace

// ---------------------------------------------------------------- misses

TEST(BulletMiss, NothingOnTheMaskWithinRangeRemovesTheBulletAndDoesNothingElse) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        TestGame g(RegisterCombat);
        BulletSpec s = WithEffects(kind);
        s.settings["Range"] = 4; // the wall is 4.9 m away
        ASSERT_TRUE(StartRange(g, s,
                               Wall("Wall", {0, 0, 5}, "Stone", 0, {4, 4, 0.2},
                                    json::array({{{"type", "DamageProbe"}}}))))
            << g.ProblemText();
        // The wall carries a DamageProbe and the tag "Stone", so a hit would leave traces in the
        // spawn, sound and message counts below. That is what makes the zeros meaningful.
        Shoot(g);
        EXPECT_EQ(g.Count("bullet.miss"), 1u);
        EXPECT_EQ(g.Count("destroy", {{"obj", "/Bullet"}}), 1u);
        // A bullet that missed was never attached to anything, so it is looked up at the root.
        // After a hit it would be under the object it struck.
        EXPECT_EQ(g.world().Find("/Bullet"), nullptr);
        EXPECT_EQ(g.Count("spawn", {{"template", "StoneFx"}}), 0u);
        EXPECT_EQ(g.Count("audio.play"), 0u);
        EXPECT_EQ(g.Count("force"), 0u);
        EXPECT_TRUE(g.Get<DamageProbe>("/Wall").received.empty());
        EXPECT_EQ(g.Count("message", {{"name", "Damage"}}), 0u);
    }
}

// ---------------------------------------------------------------- the mark

TEST(BulletMark, TheBulletBecomesTheMarkOnTheHitObjectFacingOutOfTheSurface) {
    TestGame g(RegisterCombat);
    // The wall's centre is off the line of fire, so the hit point (0, 0, 4.9) differs from the
    // wall's own position in x and y too. A mark placed relative to the centre would fail here.
    ASSERT_TRUE(StartRange(g, WithEffects(), Wall("Wall", {0.5, 0.25, 5}))) << g.ProblemText();
    Shoot(g);
    // The path itself checks the parenting: the bullet object has to have become a child of the
    // wall.
    GameObject* mark = g.world().Find("/Wall/Bullet");
    ASSERT_NE(mark, nullptr);
    const Transform& t = mark->transform();
    EXPECT_NEAR(glm::distance(t.position(), Vec3(0, 0, 4.9f)), 0, 1e-4);
    EXPECT_NEAR(glm::distance(t.forward(), Vec3(0, 0, -1)), 0, 1e-4);
    // A visible mark is also handed to the world's DecalManager; the no-mark layer test below
    // covers the case where it is not.
    EXPECT_TRUE(DecalManager::Of(g.world()).Holds(*mark));
}

// Runs one shot in a fresh game for each of twelve seeds, then checks both the single angles and
// how much they vary.
TEST(BulletMark, OnAUnitScaleObjectTheMarkIsSpunByWholeDegreesAboutTheNormal) {
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        TestGame g(RegisterCombat);
        ASSERT_TRUE(StartRange(g, WithEffects(), Wall("Wall", {0, 0, 5}))) << g.ProblemText();
        // Seeded after the start and right before the shot, so random draws made while starting up
        // cannot shift the one under test.
        g.world().random().Seed(seed);
        Shoot(g);
        const Transform& t = g.Obj("/Wall/Bullet").transform();
        // The spin must leave the facing untouched. This also makes the angle from SpinAbout
        // valid.
        EXPECT_NEAR(glm::distance(t.forward(), Vec3(0, 0, -1)), 0, 1e-4);
        const float deg = SpinAbout(t, Vec3(0, 0, -1));
        const float whole = std::round(deg);
        EXPECT_NEAR(deg, whole, 0.01) << "seed " << seed;
        EXPECT_GE(whole, 0);
        EXPECT_LE(whole, 359.5f);
        seen.insert(static_cast<int>(whole) % 360);
    }
    // Twelve draws have to give at least seven different angles. That leaves room for a few seeds
    // landing on the same degree, yet fails for a constant or nearly constant spin.
    EXPECT_GT(seen.size(), 6u) << "the spin is drawn, not fixed";
}

// The hit object's scale is compared with (1, 1, 1) by squared distance against 1e-10. Below it
// the mark is spun; otherwise it is left unspun and its scale is corrected for the parent. An
// offset of 0.000001 squares to 1e-12 and counts as unit scale, while 0.0001 squares to 1e-8 and
// does not.
TEST(BulletMark, TheSpinOrRescaleTestUsesASquaredDistanceBelowOneInTenBillion) {
    struct Case {
        Vec3 scale;
        bool spins;
    };
    const Case cases[] = {{{1, 1, 1}, true},
                          {{1, 1, 1.000001f}, true}, // 1e-12 away
                          {{1, 1, 1.0001f}, false},  // 1e-8 away
                          {{2, 1, 1}, false},
                          {{0.5f, 0.5f, 0.5f}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z);
        // Collected over four seeds because a single draw may happen to be zero degrees, which
        // would look like no spin.
        bool anySpin = false;
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            TestGame g(RegisterCombat);
            json wall = Wall("Wall", {0, 0, 5}, "Untagged", 0, {4, 4, 0.2});
            wall["scale"] = {c.scale.x, c.scale.y, c.scale.z};
            ASSERT_TRUE(StartRange(g, WithEffects(), wall)) << g.ProblemText();
            // A projectile scale other than 1 gives the size check something to detect. Under a
            // parent scaled by 0.5, a mark that is 0.25 in the world needs a local scale of 0.5;
            // simply keeping 0.25 as the local scale would show up as 0.125.
            GunOf(g, "Player").projectileScale = 0.25f;
            g.world().random().Seed(seed);
            Shoot(g);
            const Transform& t = g.Obj("/Wall/Bullet").transform();
            if (std::fabs(SpinAbout(t, Vec3(0, 0, -1))) > 0.01f) anySpin = true;
            // The unspun cases are held to the exact rotation and world size for each seed, not
            // just to the summary after the loop.
            if (!c.spins) {
                // No spin; the mark keeps its size in the world.
                EXPECT_NEAR(glm::distance(t.rotation() * Vec3(1, 0, 0),
                                          LookRotation(Vec3(0, 0, -1)) * Vec3(1, 0, 0)),
                            0, 1e-4);
                EXPECT_NEAR(glm::distance(t.lossyScale(), Vec3(0.25f)), 0, 1e-5);
            }
        }
        EXPECT_EQ(anySpin, c.spins);
    }
}

// The crate has the body but no collider, and its child "Side" has the collider and the tag. The
// mark must go under the body's object, while the effect is chosen by the tag of the collider's
// object.
TEST(BulletMark, TheHitObjectIsTheBodysObjectWhenTheColliderIsOnAChild) {
    TestGame g(RegisterCombat);
    json crate = {{"name", "Crate"},
                  {"position", {0, 0, 5}},
                  {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}}})},
                  {"children", json::array({Wall("Side", {0, 0, 0}, "Metall")})}};
    ASSERT_TRUE(StartRange(g, WithEffects(), Wall("Far", {0, 0, 50}), json::array({crate})))
        << g.ProblemText();
    Shoot(g);
    EXPECT_NE(g.world().Find("/Crate/Bullet"), nullptr);
    EXPECT_EQ(g.world().Find("/Crate/Side/Bullet"), nullptr);
    EXPECT_EQ(g.Count("spawn", {{"template", "MetallFx"}}), 1u) << "the tag is the collider's";
}

// ---------------------------------------------------------------- effects

TEST(BulletEffect, TheSurfaceTagChoosesTheEffectComparedExactlyCaseIncluded) {
    struct Case {
        const char* tag;
        const char* effect; // nullptr: none
    };
    // The near misses are deliberate. "stone" and "METALL" differ from a known tag only in case,
    // "Metal" is one letter short and "Monsters" one letter long, so matching that ignores case or
    // compares prefixes would fail. Tags that match nothing get DefaultFx.
    const Case cases[] = {
        {"Stone", "StoneFx"},      {"Metall", "MetallFx"},    {"Enemy", "BloodFx"},
        {"Monster", "BloodFx"},    {"stone", "DefaultFx"},    {"METALL", "DefaultFx"},
        {"Metal", "DefaultFx"},    {"Monsters", "DefaultFx"}, {"enemy", "DefaultFx"},
        {"Untagged", "DefaultFx"}, {"Wood", "DefaultFx"},     {"", nullptr}};
    for (const char* kind : kKinds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " on '" + c.tag + "'");
            // A new game for each pair of kind and tag, so the event counts below start from zero.
            TestGame g(RegisterCombat);
            ASSERT_TRUE(StartRange(g, WithEffects(kind), Wall("Wall", {0, 0, 5}, c.tag)))
                << g.ProblemText();
            Shoot(g);
            auto spawns = g.Events("spawn");
            std::vector<std::string> effects;
            // The gun's bullet is recorded as a spawn too, so it is filtered out before the
            // effects are counted.
            for (auto& s : spawns)
                if (s["template"] != "Bullet") effects.push_back(s["template"]);
            if (c.effect) {
                ASSERT_EQ(effects.size(), 1u);
                EXPECT_EQ(effects[0], c.effect);
                // A root copy at the mark's pose, spin included.
                const Transform& fx = g.Obj(std::string("/") + c.effect).transform();
                const Transform& mark = g.Obj("/Wall/Bullet").transform();
                EXPECT_EQ(fx.parent(), nullptr);
                EXPECT_NEAR(glm::distance(fx.position(), mark.position()), 0, 1e-5);
                // A quaternion and its negative describe the same rotation, so the absolute value
                // of the dot product is compared with 1.
                EXPECT_NEAR(std::fabs(glm::dot(fx.rotation(), mark.rotation())), 1, 1e-5);
            } else {
                EXPECT_TRUE(effects.empty());
            }
            // Mark, sound and damage happen whatever the tag.
            EXPECT_NE(g.world().Find("/Wall/Bullet"), nullptr);
            EXPECT_EQ(g.Count("audio.play"), 1u);
            EXPECT_EQ(g.Count("message", {{"name", "Damage"}, {"obj", "/Wall"}}), 1u);
        }
}

// Without a stone template the "Stone" tag still selects the stone slot and does not fall back to
// DefaultFx: the bullet's own spawn is the only one recorded. Mark, sound and damage do not depend
// on the effect.
TEST(BulletEffect, AnEmptyChosenTemplateSkipsOnlyTheEffect) {
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    s.settings.erase("m_StoneTemplate");
    ASSERT_TRUE(StartRange(g, s, Wall("Wall", {0, 0, 5}, "Stone"))) << g.ProblemText();
    Shoot(g);
    EXPECT_EQ(g.Count("spawn"), 1u) << "only the bullet itself";
    EXPECT_NE(g.world().Find("/Wall/Bullet"), nullptr);
    EXPECT_EQ(g.Count("audio.play"), 1u);
    EXPECT_EQ(g.Count("message", {{"name", "Damage"}}), 1u);
}

// ---------------------------------------------------------------- sound

TEST(BulletSound, AHitRestartsTheSourceWithADrawnClipAtADrawnPitchTimesTheTimeScale) {
    // The second pass shows that the time scale multiplies the drawn pitch: at 0.5 the range 1.2
    // to 1.4 becomes 0.6 to 0.7.
    for (double timeScale : {1.0, 0.5}) {
        SCOPED_TRACE(timeScale);
        TestGame g(RegisterCombat);
        BulletSpec s = WithEffects();
        s.settings["m_ImpactSounds"] = {"ping", "preset"};
        s.settings["SoundImpactPitch"] = {1.2, 1.4};
        ASSERT_TRUE(StartRange(g, s, Wall("Wall", {0, 0, 5}))) << g.ProblemText();
        g.world().time().timeScale = timeScale;
        std::set<std::string> clips;
        // Twelve shots give both clips ample chance to be drawn, which the set of clip names
        // checks afterwards.
        for (int i = 0; i < 12; ++i)
            Shoot(g);
        auto plays = g.Events("audio.play");
        ASSERT_EQ(plays.size(), 12u);
        for (auto& p : plays) {
            EXPECT_GE(p["pitch"].get<double>(), 1.2 * timeScale - 1e-5);
            EXPECT_LE(p["pitch"].get<double>(), 1.4 * timeScale + 1e-5);
            clips.insert(p["clip"].get<std::string>());
        }
        EXPECT_EQ(clips.size(), 2u);
        // Each play is preceded by a stop of the same source.
        for (size_t i = 0; i < g.trace().size(); ++i)
            if (g.trace()[i]["ev"] == "audio.play") {
                // Keeps i - 1 from wrapping round, since i is unsigned.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(g.trace()[i - 1]["ev"], "audio.stop");
            }
    }
}

TEST(BulletSound, AnEmptySoundListLeavesTheSourceUntouched) {
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    s.settings["m_ImpactSounds"] = json::array();
    json tree = BulletTree(s);
    // The first component of the bullet's tree is replaced by a source with its own clip and a
    // pitch of 0.7. Those are the values a hit with sounds would overwrite, so finding them
    // unchanged shows that the source was not touched.
    tree["components"][0] = {
        {"type", "AudioSource"}, {"playOnAwake", false}, {"clip", "preset"}, {"pitch", 0.7}};
    AddEffects(g);
    // The changed tree is registered directly under the name "Bullet". StartRange is not used
    // because it would build the template from the spec.
    g.Audio("ping", 0.3).Audio("preset", 5).TemplateAsset("Bullet", tree);
    g.Scene("Range", json::array({Gun("Player", {0, 0, 0}), Wall("Wall", {0, 0, 5}, "Stone")}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    Shoot(g);
    auto& audio = g.Get<AudioSource>("/Wall/Bullet");
    EXPECT_FLOAT_EQ(audio.pitch, 0.7f);
    ASSERT_NE(audio.clip, nullptr);
    EXPECT_EQ(audio.clip->name, "preset");
    EXPECT_EQ(g.Count("audio.play"), 0u);
    EXPECT_EQ(g.Count("audio.stop"), 0u);
    // Shows that the hit really took place, so the missing sound events come from the empty list
    // and not from a miss.
    EXPECT_EQ(g.Count("spawn", {{"template", "StoneFx"}}), 1u);
}

// ---------------------------------------------------------------- the push

json Body(const std::string& name, json pos, bool kinematic, float mass = 2) {
    // Without gravity the push is what sets the body's velocity in these tests. The collider is a
    // 1 m cube, so a body at z = 5 has its near face at 4.5.
    return {{"name", name},
            {"position", pos},
            {"components", json::array({{{"type", "RigidBody"},
                                         {"mass", mass},
                                         {"isKinematic", kinematic},
                                         {"useGravity", false},
                                         {"angularDrag", 0}},
                                        {{"type", "BoxCollider"}, {"size", {1, 1, 1}}}})}};
}

TEST(BulletPush, NoPushForAKinematicBodyOrAColliderWithoutOne) {
    struct Case {
        const char* name;
        json target;
    };
    const Case cases[] = {{"kinematic body", Body("Target", {0, 0, 5}, true)},
                          {"no body", Wall("Target", {0, 0, 5})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(RegisterCombat);
        ASSERT_TRUE(StartRange(g, WithEffects(), c.target)) << g.ProblemText();
        Shoot(g);
        // A few steps give a push that was delayed to a later frame the chance to appear before
        // the count is checked.
        g.Step(3);
        // The mark proves the hit, so a force count of zero means that the push was skipped.
        EXPECT_NE(g.world().Find("/Target/Bullet"), nullptr);
        EXPECT_EQ(g.Count("force"), 0u);
    }
}

// The force applied is the setting times 0.02 / fixedDeltaTime, which cancels the step length out
// of the momentum. With a setting of 50, a 0.005 s step gets a force of 200 and a 0.04 s step gets
// 25; both give a momentum of 1, or 0.5 m/s on 2 kg.
TEST(BulletPush, OneStepGivesTheBodyForceTimesTwoHundredthsOfMomentumWhateverTheStepLength) {
    for (double fixedDt : {0.02, 0.01, 0.005, 0.04}) {
        SCOPED_TRACE(fixedDt);
        TestGame g(RegisterCombat);
        BulletSpec s = WithEffects();
        s.settings["Force"] = 50;
        ASSERT_TRUE(StartRange(g, s, Body("Target", {0, 0, 5}, false, 2))) << g.ProblemText();
        // Must be set before the shot, because the force is worked out from the step length at the
        // moment of the hit. The same length is then used for the physics step below.
        g.world().time().fixedDeltaTime = fixedDt;
        Shoot(g);
        auto forces = g.Events("force");
        ASSERT_EQ(forces.size(), 1u);
        EXPECT_NEAR(forces[0]["vector"][2].get<double>(), 50 * 0.02 / fixedDt, 1e-3);
        EXPECT_NEAR(glm::distance(V3(forces[0]["at"]), Vec3(0, 0, 4.5f)), 0, 1e-4);
        // The force acts over the next physics step: momentum 50 x 0.02 = 1 on a 2 kg body.
        g.Step(1, fixedDt);
        const Vec3 v = g.Get<RigidBody>("/Target").velocity();
        EXPECT_NEAR(v.z, 0.5f, 1e-3);
    }
}

TEST(BulletPush, AHitWhileTimeStandsStillSkipsThePushAndDoesTheRest) {
    TestGame g(RegisterCombat);
    ASSERT_TRUE(StartRange(g, WithEffects(), Body("Target", {0, 0, 5}, false)));
    // The body here is not kinematic, so the stopped clock is the only thing that keeps it from
    // being pushed.
    g.world().time().timeScale = 0;
    Shoot(g);
    EXPECT_EQ(g.Count("force"), 0u);
    EXPECT_NE(g.world().Find("/Target/Bullet"), nullptr);
    EXPECT_EQ(g.Count("message", {{"name", "Damage"}}), 1u);
    auto plays = g.Events("audio.play");
    ASSERT_EQ(plays.size(), 1u);
    // The drawn pitch is multiplied by a time scale of 0, so the sound is started, but at pitch 0.
    EXPECT_EQ(plays[0]["pitch"].get<double>(), 0.0);
    g.world().time().timeScale = 1;
    // Time runs again to show that no push was stored up for later. The finite check comes first
    // because a force derived from a step of no length could reach the body as infinity or NaN.
    g.Step(5);
    const Vec3 v = g.Get<RigidBody>("/Target").velocity();
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_EQ(v, Vec3(0));
}

// ---------------------------------------------------------------- the damage message

TEST(BulletDamage, TheArgumentIsARecordOrTheBareAmountAsEachKindAndSourceCallFor) {
    struct Case {
        const char* kind;
        bool throughGun; // the gun sends "SetSource"; a bare copy knows no source
        bool record;
    };
    // A DamageRecord is sent only by HitscanBulletNew, and only once it has been told a source.
    // The other three combinations send the bare amount as a float, so a receiver has to cope with
    // both forms.
    const Case cases[] = {{"HitscanBulletNew", true, true},
                          {"HitscanBulletNew", false, false},
                          {"HitscanBullet_1", true, false},
                          {"HitscanBullet_1", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.throughGun ? " from the gun" : " on its own"));
        TestGame g(RegisterCombat);
        BulletSpec s = WithEffects(c.kind);
        s.settings["Damage"] = 7.5;
        ASSERT_TRUE(StartRange(g, s,
                               Wall("Wall", {0, 0, 5}, "Enemy", 0, {4, 4, 0.2},
                                    json::array({{{"type", "DamageProbe"}}}))))
            << g.ProblemText();
        if (c.throughGun) {
            Shoot(g);
        } else {
            // The copy is placed at the gun's position with no rotation, so it shoots along the
            // same line at the wall, but nobody sends it "SetSource".
            g.engine().Instantiate(*g.world().assets().Get<Template>("Bullet"), Vec3(0), Identity(),
                                   nullptr);
            g.Step(1);
        }
        auto& got = g.Get<DamageProbe>("/Wall").received;
        ASSERT_EQ(got.size(), 1u);
        if (c.record) {
            // As returns null when the value holds another type, so the null checks here and below
            // are what tell a record from a bare float.
            const DamageRecord* r = got[0].As<DamageRecord>();
            ASSERT_NE(r, nullptr);
            EXPECT_FLOAT_EQ(r->amount, 7.5f);
            // In a shot straight from a gun, the source and the initial source are both the gun
            // object's transform.
            EXPECT_EQ(r->source.Get(), &g.Obj("/Player").transform());
            EXPECT_EQ(r->initialSource.Get(), &g.Obj("/Player").transform());
            EXPECT_EQ(r->type, DamageType::Bullet);
        } else {
            ASSERT_NE(got[0].As<float>(), nullptr);
            EXPECT_FLOAT_EQ(*got[0].As<float>(), 7.5f);
        }
    }
}

// Probes sit on three levels: the body's object, the child with the collider, and a grandchild
// below that. The first two receive the damage once each and the grandchild none.
TEST(BulletDamage, TheMessageGoesUpwardsFromTheHitColliderAndNotBelowIt) {
    TestGame g(RegisterCombat);
    json probe = {{"type", "DamageProbe"}};
    json enemy = {
        {"name", "Enemy"},
        {"position", {0, 0, 5}},
        {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}}, probe})},
        {"children",
         json::array({{{"name", "Head"},
                       {"components", json::array({{{"type", "BoxCollider"}}, probe})},
                       {"children", json::array({{{"name", "Hat"},
                                                  {"position", {0, 5, 0}},
                                                  {"components", json::array({probe})}}})}}})}};
    ASSERT_TRUE(StartRange(g, WithEffects(), Wall("Far", {0, 0, 50}), json::array({enemy})))
        << g.ProblemText();
    Shoot(g);
    EXPECT_EQ(g.Get<DamageProbe>("/Enemy/Head").received.size(), 1u);
    EXPECT_EQ(g.Get<DamageProbe>("/Enemy").received.size(), 1u);
    EXPECT_TRUE(g.Get<DamageProbe>("/Enemy/Head/Hat").received.empty());
    auto msgs = g.Events("message", {{"name", "Damage"}});
    // The order matters as well: the hit collider's object is told first, then its parent.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0]["obj"], "/Enemy/Head");
    EXPECT_EQ(msgs[1]["obj"], "/Enemy");
}

// ---------------------------------------------------------------- masks

TEST(BulletMask, TheBulletMaskPassesThroughItsSevenLayersAndHitsEveryOther) {
    // Layer 30, where these scenes put the local player, is in the list because this kind ignores
    // the local player unless told otherwise. The loop goes through all 32 layers, so a changed
    // bit in the mask shows up whichever layer it is for.
    const std::set<int> passes = {2, 4, 24, 26, 27, 29, 30};
    for (int layer = 0; layer < 32; ++layer) {
        SCOPED_TRACE(layer);
        TestGame g(RegisterCombat);
        ASSERT_TRUE(StartRange(g, WithEffects("HitscanBullet_1"),
                               Wall("Wall", {0, 0, 5}, "Untagged", layer)));
        Shoot(g);
        // Nothing stands behind the wall, so a bullet that passes through its layer records no hit
        // at all.
        EXPECT_EQ(g.Count("bullet.hit"), passes.count(layer) ? 0u : 1u);
    }
}

TEST(BulletMask, WhoPassesThroughTheLocalPlayerDependsOnKindSourceAndSetting) {
    struct Case {
        const char* name;
        const char* kind;
        json settings;
        int firerLayer;
        bool hitsPlayer;
    };
    // For HitscanBulletNew the layer of whoever fired decides: a source on layer 30 makes it pass
    // through the player. For HitscanBullet_1 the firer's layer is 0 in both cases and the
    // IgnoreLocalPlayer setting alone makes the difference.
    const Case cases[] = {
        {"New, fired by the local player", "HitscanBulletNew", json::object(), 30, false},
        {"New, fired by someone else", "HitscanBulletNew", json::object(), 0, true},
        {"_1 by default", "HitscanBullet_1", json::object(), 0, false},
        {"_1 told not to ignore the player",
         "HitscanBullet_1",
         {{"IgnoreLocalPlayer", false}},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(RegisterCombat);
        BulletSpec s = WithEffects(c.kind);
        // The overrides are merged key by key, so the effect and sound settings from WithEffects
        // stay in place.
        for (auto& [k, v] : c.settings.items())
            s.settings[k] = v;
        AddEffects(g);
        g.Audio("ping", 0.3);
        AddBullet(g, s);
        // The shooter stands behind the local player (on layer 30) and shoots through it.
        g.Scene("Range", json::array({Gun("Shooter", {0, 0, -3}, json::object(), c.firerLayer),
                                      Wall("LocalPlayer", {0, 0, 0}, "Player", 30, {1, 2, 1}),
                                      Wall("Wall", {0, 0, 5})}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        Shoot(g, "Shooter");
        // Exactly one of the two objects gets the mark: the player in front, or the wall behind it
        // when the bullet passes through.
        EXPECT_EQ(g.world().Find("/LocalPlayer/Bullet") != nullptr, c.hitsPlayer);
        EXPECT_EQ(g.world().Find("/Wall/Bullet") != nullptr, !c.hitsPlayer);
    }
}

TEST(BulletMask, ANewBulletWithoutASourceKeepsTheBulletAndPlayerMask) {
    TestGame g(RegisterCombat);
    // The single target is on layer 30, so this bullet can hit only if its mask still includes the
    // player.
    ASSERT_TRUE(StartRange(g, WithEffects(), Wall("LocalPlayer", {0, 0, 5}, "Player", 30)));
    GameObject* b = g.engine().Instantiate(*g.world().assets().Get<Template>("Bullet"), Vec3(0),
                                           Identity(), nullptr);
    ASSERT_NE(b, nullptr);
    // Held as a Ref across the step, so the assertion below can check that the bullet still exists
    // before its mask is read.
    Ref<HitscanBulletNew> bullet(b->GetComponent<HitscanBulletNew>());
    g.Step(1);
    ASSERT_TRUE(bullet);
    EXPECT_EQ(bullet->layerMask(), ShooterLayers::BulletAndPlayerMask);
    EXPECT_NE(g.world().Find("/LocalPlayer/Bullet"), nullptr);
}

// The bullet sits in the scene under an inactive holder instead of coming out of a gun, so
// SetSender can be called on it directly. The flag may go from false to true but not back.
TEST(BulletSender, SetSenderOnTheSecondKindOnlyEverSetsIgnoreLocalPlayer) {
    TestGame g(RegisterCombat);
    AddEffects(g);
    BulletSpec s = WithEffects("HitscanBullet_1");
    s.settings["IgnoreLocalPlayer"] = false;
    AddBullet(g, s);
    g.Audio("ping", 0.3);
    json bullet = BulletTree(s);
    g.Scene("Range",
            json::array({{{"name", "PlayerRoot"},
                          {"children",
                           json::array({{{"name", "Camera"},
                                         {"tag", "MainCamera"},
                                         {"components", json::array({{{"type", "Camera"}}})}}})}},
                         {{"name", "Stranger"}},
                         {{"name", "Holder"}, {"active", false}, {"children", {bullet}}}}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    auto& b = g.Get<HitscanBullet_1>("/Holder/Bullet");
    b.SetSender(Ref<Transform>(&g.Obj("/Stranger").transform()));
    EXPECT_FALSE(b.IgnoreLocalPlayer);
    // An empty sender is accepted and leaves the flag as it was.
    b.SetSender(Ref<Transform>{});
    EXPECT_FALSE(b.IgnoreLocalPlayer);
    b.SetSender(Ref<Transform>(&g.Obj("/PlayerRoot/Camera").transform()));
    EXPECT_TRUE(b.IgnoreLocalPlayer);
    b.SetSender(Ref<Transform>(&g.Obj("/Stranger").transform()));
    EXPECT_TRUE(b.IgnoreLocalPlayer) << "never cleared";
    // "SetSource" finds no handler on this kind.
    EXPECT_EQ(g.Obj("/Holder/Bullet").SendMessage("SetSource", Value(Ref<Transform>{}), false), 0);
}

// ---------------------------------------------------------------- no-mark layers and removal

TEST(BulletRemoval, TheNoMarkListIsComparedWithTheBodysObjectNotTheHitCollider) {
    struct Case {
        int listed;
        bool marked;
    };
    // The body's object is on layer 9, its collider's object on layer 0.
    for (const Case& c : {Case{9, false}, Case{0, true}}) {
        for (const char* kind : kKinds) {
            SCOPED_TRACE(std::string(kind) + " listing " + std::to_string(c.listed));
            TestGame g(RegisterCombat);
            BulletSpec s = WithEffects(kind);
            // The layer under test is second in the list, after an entry that matches nothing, so
            // a search that stopped at the first entry would fail.
            s.settings["NoDecalOnTheseLayers"] = {5, c.listed};
            json crate = {
                {"name", "Crate"},
                {"layer", 9},
                {"position", {0, 0, 5}},
                {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}}})},
                {"children", json::array({Wall("Side", {0, 0, 0}, "Stone", 0)})}};
            ASSERT_TRUE(StartRange(g, s, Wall("Far", {0, 0, 50}), json::array({crate})))
                << g.ProblemText();
            Shoot(g);
            GameObject* mark = g.world().Find("/Crate/Bullet");
            // Even on a no-mark layer the bullet is attached to the hit object. What changes is
            // that its renderer is off and the DecalManager does not hold it.
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->GetComponent<Renderer>()->enabled(), c.marked);
            EXPECT_EQ(DecalManager::Of(g.world()).Holds(*mark), c.marked);
        }
    }
}

TEST(BulletRemoval, AHiddenMarkGoesAtTheFirstOneSecondPollAfterItsSoundEnds) {
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    s.settings["m_ImpactSounds"] = {"long"};
    // The pitch range is closed to exactly 1, so the 2.5 s clip lasts 2.5 s. Any other pitch would
    // change its length and perhaps the poll that finds it finished.
    s.settings["SoundImpactPitch"] = {1, 1};
    s.settings["NoDecalOnTheseLayers"] = {7};
    // Registered here because StartRange adds only "ping" and "preset", and it has to be done
    // before the game starts.
    g.Audio("long", 2.5);
    ASSERT_TRUE(StartRange(g, s, Wall("Wall", {0, 0, 5}, "Stone", 7))) << g.ProblemText();
    Shoot(g);
    const double hitAt = g.world().time().time;
    auto* renderer = g.Obj("/Wall/Bullet").GetComponent<Renderer>();
    EXPECT_FALSE(renderer->enabled()) << "hidden at once";
    // Polls at +1 and +2 find the sound playing; the one at +3 finds it over.
    g.StepSeconds(2.9);
    ASSERT_NE(g.world().Find("/Wall/Bullet"), nullptr);
    // Brings the total to 3.05 s, just past the third poll.
    g.StepSeconds(0.15);
    EXPECT_EQ(g.world().Find("/Wall/Bullet"), nullptr);
    auto destroys = g.Events("destroy", {{"obj", "/Wall/Bullet"}});
    ASSERT_EQ(destroys.size(), 1u);
    // Each poll resumes in the first frame at or after its second is up.
    EXPECT_GE(destroys[0]["gt"].get<double>() - hitAt, 3.0 - 1e-6);
    // Each of the three polls may resume up to a frame late and the next second counts from there,
    // so the bound allows three frames of 1/60 s and half a frame of slack, about 0.058 s.
    EXPECT_LE(destroys[0]["gt"].get<double>() - hitAt, 3.0 + 3.5 / 60);
    // Shown again before it went, for its next use.
    auto shown = g.Events("renderer", {{"obj", "/Wall/Bullet"}, {"enabled", true}});
    EXPECT_EQ(shown.size(), 1u);
}

// With no renderer there is no mark to keep, so the bullet is not given to the DecalManager and is
// removed by the timed poll instead. With no sound to wait for either, the first poll at one
// second already succeeds.
TEST(BulletRemoval, ABulletWithoutARendererIsFirstTriedOneSecondAfterTheHit) {
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    s.renderer = false;
    s.settings["m_ImpactSounds"] = json::array();
    ASSERT_TRUE(StartRange(g, s, Wall("Wall", {0, 0, 5}))) << g.ProblemText();
    Shoot(g);
    const double hitAt = g.world().time().time;
    EXPECT_EQ(DecalManager::Of(g.world()).count(), 0u);
    g.StepSeconds(0.95);
    ASSERT_NE(g.world().Find("/Wall/Bullet"), nullptr);
    g.StepSeconds(0.1);
    auto destroys = g.Events("destroy", {{"obj", "/Wall/Bullet"}});
    ASSERT_EQ(destroys.size(), 1u);
    // The tolerance of 0.02 s is a little more than one frame of 1/60 s, because the poll resumes
    // on a frame boundary.
    EXPECT_NEAR(destroys[0]["gt"].get<double>() - hitAt, 1.0, 0.02);
}

TEST(BulletRemoval, ABulletWithoutARendererThatHitWhileTimeStoodStillGoesOnceTimeRuns) {
    // Its impact sound starts at pitch 0 and keeps that pitch; it still ends in a while.
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    s.renderer = false;
    ASSERT_TRUE(StartRange(g, s, Wall("Wall", {0, 0, 5}))) << g.ProblemText();
    g.world().time().timeScale = 0;
    Shoot(g);
    ASSERT_EQ(g.Events("audio.play").at(0)["pitch"].get<double>(), 0.0);
    // Three seconds are stepped with the time scale at 0. A poll that counted unscaled time would
    // have come due by now.
    g.StepSeconds(3);
    EXPECT_NE(g.world().Find("/Wall/Bullet"), nullptr) << "no game time has passed";
    g.world().time().timeScale = 1;
    // The exact moment of removal is left open; the test only asks that the bullet is gone, and
    // destroyed once, within this generous span.
    g.StepSeconds(30, 0.05);
    EXPECT_EQ(g.world().Find("/Wall/Bullet"), nullptr);
    EXPECT_EQ(g.Count("destroy", {{"obj", "/Wall/Bullet"}}), 1u);
}

TEST(BulletRemoval, ATimerWhoseBulletWentWithItsTargetDoesNothing) {
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    s.renderer = false;
    ASSERT_TRUE(StartRange(g, s, Wall("Wall", {0, 0, 5}))) << g.ProblemText();
    Shoot(g);
    // The wall is destroyed before the bullet's first one-second poll, and the bullet goes too
    // because it is a child of the wall. The three seconds that follow carry time past the point
    // where the poll would have run.
    g.world().Destroy(g.Obj("/Wall"));
    g.StepSeconds(3);
    EXPECT_EQ(g.log().CountLevel(LogLevel::Error), 0);
    EXPECT_EQ(g.world().Find("/Wall"), nullptr);
    // Counts the destroy events for all objects, so a timer that tried to remove the bullet again
    // would raise it to two.
    EXPECT_EQ(g.Count("destroy"), 1u) << "the bullet went with the wall, and only then";
}

// ---------------------------------------------------------------- reuse from the pool

TEST(BulletReuse, TheLayerThirtySwitchOutlastsReuseAndReuseHitsBeforeTheNewSource) {
    TestGame g(RegisterCombat);
    BulletSpec s = WithEffects();
    // No renderer and no sounds, so after a hit the bullet goes back to the pool at the first
    // poll, one second later. The second reuse below relies on this.
    s.renderer = false;
    s.settings["m_ImpactSounds"] = json::array();
    AddEffects(g);
    AddBullet(g, s);
    // The local player shoots into nothing; the turret behind it shares the pool and shoots
    // through the player at a target.
    g.Scene("Range", json::array({Gun("Player", {0, 0, 0}, {{"usePool", true}}, 30),
                                  Gun("Turret", {10, 0, -5}, {{"usePool", true}}),
                                  Wall("PlayerBody", {10, 0, -2}, "Player", 30, {1, 2, 1}),
                                  Wall("Target", {10, 0, 5}, "Untagged", 0, {4, 4, 0.2},
                                       json::array({{{"type", "DamageProbe"}}}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    // Turned half round, the player fires along -z at x = 0, where nothing stands. The other
    // objects are all at x = 10.
    g.Obj("/Player").transform().SetEulerAngles(Vec3(0, 180, 0)); // towards nothing

    Shoot(g, "Player"); // a fresh bullet misses and goes back to the pool
    ASSERT_EQ(g.Count("bullet.miss"), 1u);
    g.Step(1);
    GameObject* pooled = nullptr;
    // The pooled bullet is searched for among all objects by name, since it is inactive and its
    // place in the tree is not assumed.
    g.world().ForEachObject([&](GameObject& o) {
        if (o.name() == "Bullet") pooled = &o;
    });
    ASSERT_NE(pooled, nullptr);
    EXPECT_FALSE(pooled->activeSelf());
    Ref<HitscanBulletNew> bullet(pooled->GetComponent<HitscanBulletNew>());
    // The miss was fired from layer 30, so the bullet has already switched to the mask that leaves
    // out the player.
    EXPECT_EQ(bullet->layerMask(), ShooterLayers::BulletMask);

    // Reused by the turret: the shot is done while it is enabled, still holding the player as
    // its source, so it passes through the player's body and its record names the player.
    GunOf(g, "Turret").Fire();
    // A reference to the probe's own list, so the second shot's entry appears in it below without
    // fetching it again. The turret is fired directly and the result read with no step in between,
    // which shows that a reused bullet shoots during Fire itself.
    auto& got = g.Get<DamageProbe>("/Target").received;
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0].As<DamageRecord>(), nullptr);
    EXPECT_EQ(got[0].As<DamageRecord>()->source.Get(), &g.Obj("/Player").transform());
    EXPECT_EQ(bullet->source().Get(), &g.Obj("/Turret").transform()) << "then told the new one";
    EXPECT_EQ(bullet->layerMask(), ShooterLayers::BulletMask) << "switched for good";
    EXPECT_EQ(g.world().Find("/PlayerBody/Bullet"), nullptr);

    // Next reuse from the turret (source on layer 0): the mask stays the bullet mask.
    g.StepSeconds(1.1); // the bullet without a renderer goes back after a second
    // The bullet must be back in the pool before the next shot; otherwise the turret would need a
    // second bullet object and the reuse counts at the end would not hold.
    ASSERT_FALSE(bullet->gameObject().activeSelf());
    GunOf(g, "Turret").Fire();
    EXPECT_EQ(got.size(), 2u);
    ASSERT_NE(got[1].As<DamageRecord>(), nullptr);
    // The record is one shot behind: this one names the turret because that was the source set
    // after the previous shot. The first reuse named the player for the same reason.
    EXPECT_EQ(got[1].As<DamageRecord>()->source.Get(), &g.Obj("/Turret").transform());
    EXPECT_EQ(g.world().Find("/PlayerBody/Bullet"), nullptr);
    EXPECT_EQ(g.Count("spawn", {{"template", "Bullet"}}), 1u) << "one bullet object, reused";
    // Both turret shots took the bullet from the pool; the player's first shot created it.
    EXPECT_EQ(ObjectPool::Of(g.world()).reused(), 2u);
}
