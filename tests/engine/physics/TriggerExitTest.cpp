// A body leaving a trigger volume gets its exit even while another body stays inside: the
// broadphase drops separated pairs lazily, and their stale contact points must not count.
#include "engine/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

using namespace gloam;

// The zone spans z = -9.5 to -6.5 and y = 0 to 1. The rubble at z = -8.5 stays inside throughout,
// so the zone keeps a live pair while the capsule comes and goes.
TEST(TriggerExit, ACapsuleLeavingAZoneExitsWhileAnotherBodyStaysInside) {
    PhysicsWorld w;
    ShapeDesc zone;
    zone.geometry = ShapeGeometry::Box({3, 1, 3});
    zone.pose.position = {0, 0.5f, -8};
    zone.trigger = true;
    zone.userData = 1;
    EXPECT_TRUE(w.AddShape(NoBody, zone).IsSet());
    BodyDesc kinematic;
    kinematic.motion = MotionKind::Kinematic;
    kinematic.pose.position = {0, 1, 0};
    const BodyId player = w.CreateBody(kinematic);
    ShapeDesc capsule;
    capsule.geometry = ShapeGeometry::Capsule(0.3f, 1.8f);
    capsule.userData = 2;
    EXPECT_TRUE(w.AddShape(player, capsule).IsSet());
    kinematic.pose.position = {0.8f, 0.3f, -8.5f};
    const BodyId rubble = w.CreateBody(kinematic);
    ShapeDesc sphere;
    sphere.geometry = ShapeGeometry::Sphere(0.25f);
    sphere.userData = 3;
    EXPECT_TRUE(w.AddShape(rubble, sphere).IsSet());

    struct Counts {
        int enter = 0, stay = 0, exit = 0;
    };
    // Moves the capsule, then counts its events over 25 steps, starting from zero on each call.
    auto walkTo = [&](float z) {
        Counts c;
        EXPECT_TRUE(w.MoveKinematic(player, {{0, 1, z}, {1, 0, 0, 0}}));
        for (int i = 0; i < 25; ++i) {
            EXPECT_TRUE(w.Step(0.02));
            for (const ContactEvent& e : w.ContactEvents()) {
                // 2 is the capsule's tag, so the rubble's own events with the zone are left out.
                if (e.b.shapeUserData != 2) continue;
                c.enter += e.type == ContactEventType::TriggerEnter;
                c.stay += e.type == ContactEventType::TriggerStay;
                c.exit += e.type == ContactEventType::TriggerExit;
            }
        }
        return c;
    };
    EXPECT_EQ(walkTo(-8).enter, 1);
    // The capsule's axis now lies on the end face, so half of its 0.3 radius is still inside.
    EXPECT_EQ(walkTo(-9.5f).stay, 25) << "still touching the zone's face";
    // Its nearest point is at z = -10.7, 1.2 beyond the face.
    const Counts out = walkTo(-11);
    EXPECT_EQ(out.exit, 1);
    EXPECT_EQ(out.stay, 0);
    EXPECT_EQ(walkTo(-11).stay, 0);
}
