// The firing component: its button and rate, the ammunition, and the four steps it does to
// every projectile, in order.
#include "ShooterCombatScenes.h"

#include <cmath>

using namespace gloam;
using namespace gloam::test;

TEST(Firearm, HoldingFireOneShootsAtTheFireRateOfGameTime) {
    TestGame g(RegisterShooterCombatTests);
    AddProbeProjectile(g);
    // Pooling is off, so each shot makes a projectile of its own and the count of objects at the
    // end can be compared with the count of shots.
    g.Scene("S", json::array({Shooter({{"fireRate", 4}, {"usePool", false}})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.world().input().Press("Fire1");
    // At 4 shots a second the fifth falls due at exactly 1 s. Stopping a microsecond short keeps
    // it out, whichever way the frame times round.
    g.StepSeconds(1.0 - 1e-6);
    EXPECT_EQ(g.world().stats().Get("shots"), 4); // at 0, 0.25, 0.5 and 0.75 s
    g.world().input().Release("Fire1");
    g.StepSeconds(1);
    EXPECT_EQ(g.world().stats().Get("shots"), 4);
    EXPECT_EQ(Named(g.world(), "Probe").size(), 4u);
}

TEST(Firearm, ASemiAutomaticGunFiresOncePerPress) {
    TestGame g(RegisterShooterCombatTests);
    AddProbeProjectile(g);
    // A rate of 100 allows a shot every 0.01 s, so the rate is not what holds the gun to one shot
    // while the button stays down.
    g.Scene("S", json::array({Shooter({{"automatic", false}, {"fireRate", 100}})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    for (int i = 0; i < 3; ++i) {
        g.world().input().Press("Fire1");
        g.Step(10);
        g.world().input().Release("Fire1");
        // The button is left up for two frames, so the next Press counts as a new press and not as
        // the same one held on.
        g.Step(2);
    }
    EXPECT_EQ(g.world().stats().Get("shots"), 3);
}

TEST(Firearm, TheAmmunitionRunsOutAndAnEmptyGunOnlyClicks) {
    TestGame g(RegisterShooterCombatTests);
    AddProbeProjectile(g);
    g.Audio("click", 0.1).Audio("bang", 0.3);
    json shooter = Shooter({{"ammo", 2}, {"fireSound", "bang"}, {"emptySound", "click"}});
    // This is a reference into the local scene description, so the insertion below changes what
    // the gun is created with.
    json& comps = shooter["children"][0]["components"];
    // The gun's sounds need an AudioSource on its object, and playOnAwake is off so that it does
    // not start by itself.
    comps.insert(comps.begin(), json{{"type", "AudioSource"}, {"playOnAwake", false}});
    g.Scene("S", json::array({shooter}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    auto& gun = g.Get<Firearm>("/Player/Gun");
    // The calls follow each other with no frame between them and both succeed, so Fire() called
    // directly does not wait for the fire rate.
    EXPECT_TRUE(gun.Fire());
    EXPECT_TRUE(gun.Fire());
    // The refused shot leaves the ammunition at 0 rather than -1 and is not counted as a shot. It
    // plays the empty sound and writes one "shooter.empty" line.
    EXPECT_FALSE(gun.Fire());
    EXPECT_EQ(gun.ammo, 0);
    EXPECT_EQ(g.world().stats().Get("shots"), 2);
    EXPECT_EQ(g.Count("spawn", {{"template", "Probe"}}), 2u);
    EXPECT_EQ(g.Count("audio.oneshot", {{"clip", "bang"}}), 2u);
    EXPECT_EQ(g.Count("audio.oneshot", {{"clip", "click"}}), 1u);
    EXPECT_EQ(g.Count("shooter.empty"), 1u);
    // The operation is called by name, as a scene binding would do it, and adds to what is left: 0
    // + 3 = 3.
    g.world().Call(g.Obj("/Player/Gun"), "AddAmmo", Value(3));
    EXPECT_EQ(gun.ammo, 3);
}

TEST(Firearm, EachProjectileIsSpawnedToldItsSourceThenScaledThenTurnedBySpread) {
    TestGame g(RegisterShooterCombatTests);
    // The template's scale of 2 differs from the projectile scale of 0.5, so the scale the probe
    // recorded shows whether "SetSource" came before or after the scaling.
    AddProbeProjectile(g, {2, 2, 2});
    g.Scene("S", json::array({Shooter({{"projectilesPerShot", 5},
                                       {"spread", 3},
                                       {"projectileScale", 0.5},
                                       {"usePool", false}},
                                      {0, 90, 0})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    ASSERT_TRUE(g.Get<Firearm>("/Player/Gun").Fire());
    auto probes = Named(g.world(), "Probe");
    ASSERT_EQ(probes.size(), 5u);
    const Transform& muzzle = g.Obj("/Player/Gun").transform();
    bool anyTurned = false;
    for (GameObject* p : probes) {
        auto& probe = *p->GetComponent<ProbeProjectile>();
        // At "SetSource": at the muzzle pose, in the template's scale, unturned.
        EXPECT_EQ(probe.source.Get(), &g.Obj("/Player").transform()) << "the firer's root";
        EXPECT_EQ(probe.scaleAtSource, Vec3(2));
        // The absolute value is needed because q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(glm::dot(probe.rotationAtSource, muzzle.rotation())), 1, 1e-6);
        EXPECT_NEAR(glm::distance(p->transform().position(), muzzle.position()), 0, 1e-5);
        // Then the projectile scale and the spread (within 3 degrees of yaw and pitch).
        EXPECT_EQ(p->transform().localScale(), Vec3(0.5f));
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives
        // NaN, so it is clamped first.
        const float off = glm::degrees(std::acos(
            std::clamp(glm::dot(p->transform().forward(), muzzle.forward()), -1.0f, 1.0f)));
        // Yaw and pitch may each reach 3 degrees, and together they turn the direction by at most
        // about 3 * sqrt(2) = 4.24 degrees.
        EXPECT_LE(off, 3 * std::sqrt(2.0f) + 1e-3);
        // A single projectile may happen to get almost no spread, so only one of the five has to
        // be visibly turned.
        if (off > 0.01f) anyTurned = true;
    }
    EXPECT_TRUE(anyTurned);
    // The message was traced right after each spawn.
    std::vector<std::string> order;
    // Five projectiles give five spawns and five messages. They must alternate, with spawns at
    // even places, so a gun that spawned all five first and told them afterwards would fail.
    for (auto& line : g.trace())
        if (line["ev"] == "spawn" || (line["ev"] == "message" && line["name"] == "SetSource"))
            order.push_back(line["ev"]);
    ASSERT_EQ(order.size(), 10u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i % 2 ? "message" : "spawn");
}

TEST(Firearm, TheSourceIsTheGunsOwnObjectWhenTheKitIsSetUpSo) {
    TestGame g(RegisterShooterCombatTests);
    AddProbeProjectile(g);
    g.Scene("S", json::array({Shooter({{"sourceIsRoot", false}})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Get<Firearm>("/Player/Gun").Fire();
    auto probes = Named(g.world(), "Probe");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0]->GetComponent<ProbeProjectile>()->source.Get(),
              &g.Obj("/Player/Gun").transform());
}

TEST(Firearm, APooledProjectileIsEnabledAgainAtTheMuzzleBeforeItIsToldItsSource) {
    TestGame g(RegisterShooterCombatTests);
    AddProbeProjectile(g, {2, 2, 2});
    g.Scene("S", json::array({Shooter({{"projectileScale", 0.5}})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    auto& gun = g.Get<Firearm>("/Player/Gun");
    gun.Fire();
    g.Step(1);
    auto first = Named(g.world(), "Probe");
    ASSERT_EQ(first.size(), 1u);
    GameObject* probeObj = first[0];
    // Remove switches the object off and keeps it for reuse, so probeObj stays valid for the
    // checks below.
    ObjectPool::Remove(*probeObj);
    EXPECT_FALSE(probeObj->activeSelf());
    // The root moves 5 along X, so the muzzle, 1.5 above it, is now at (5, 1.5, 0). A projectile
    // reused without being placed again would still be at the old spot.
    g.Obj("/Player").transform().SetPosition(Vec3(5, 0, 0));
    gun.Fire();
    auto& probe = *probeObj->GetComponent<ProbeProjectile>();
    EXPECT_TRUE(probeObj->activeSelf());
    // The first spawn and the reuse each enable it, but Start ran only once. Anything a pooled
    // projectile must reset for each shot therefore belongs in OnEnable or "SetSource", not in
    // Start.
    EXPECT_EQ(probe.enables, 2);
    EXPECT_EQ(probe.starts, 1);
    // The first shot left the object at scale 0.5. Reading 2 here means that the template's scale
    // was restored before "SetSource" arrived.
    EXPECT_EQ(probe.scaleAtSource, Vec3(2)) << "the template's scale came back first";
    EXPECT_NEAR(glm::distance(probeObj->transform().position(), Vec3(5, 1.5, 0)), 0, 1e-5);
    // Reuse writes no second "spawn" line, so counting these lines counts objects made, not shots.
    EXPECT_EQ(g.Count("spawn", {{"template", "Probe"}}), 1u);
}

TEST(Firearm, AGunWithoutABulletTemplateWarnsOnceAndFiresNothing) {
    TestGame g(RegisterShooterCombatTests);
    json shooter = Shooter();
    // In this description the Firearm is the gun's only component, hence index 0.
    shooter["children"][0]["components"][0].erase("bulletTemplate");
    g.Scene("S", json::array({shooter}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.world().input().Press("Fire1");
    // The button is held for a full second, and the warning must still appear only once.
    g.StepSeconds(1);
    EXPECT_EQ(g.world().stats().Get("shots"), 0);
    EXPECT_EQ(g.log().CountOf(LogLevel::Warning,
                              "Firearm on /Player/Gun has no bulletTemplate; set one of the "
                              "game's templates in the scene"),
              1);
}
