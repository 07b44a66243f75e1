// Ray casts and sphere overlaps: layer masks, triggers, compound bodies, disabled and moved shapes.
#include <gtest/gtest.h>

#include <string>

#include "PhysicsTestHelpers.h"

namespace gloam::test {
namespace {

// Unit length along +Z, so for a ray from the origin the expected distance is the z of the face it
// meets.
const glm::vec3 kForward{0, 0, 1};

// The mask is computed from the layer under test rather than stored, so one row serves all 32
// layers. Lambdas without captures convert to this plain function pointer.
struct MaskCase {
    const char* name;
    std::uint32_t (*mask)(std::uint32_t layer);
    bool hits;
};

// The modulo in the next layer's row wraps 31 round to 0. Without it layer 31 would shift a 32-bit
// value by 32, which is undefined. For layer 31 the row gives mask 1, and the wall on bit 31 is
// missed.
const MaskCase kMaskCases[] = {
    {"only the shape's bit", [](std::uint32_t l) { return 1u << l; }, true},
    {"every layer", [](std::uint32_t) { return kAllLayers; }, true},
    {"every layer but the shape's", [](std::uint32_t l) { return ~(1u << l); }, false},
    {"only the next layer's bit", [](std::uint32_t l) { return 1u << ((l + 1) % 32); }, false},
    {"no layer", [](std::uint32_t) { return 0u; }, false},
};

// Runs five masks against each of 32 layers, 160 casts in all. Each layer gets a fresh world with
// a single shape, so a hit or a miss can only come from the mask.
TEST(PhysicsRaycast, AShapeOnAnyLayerIsHitExactlyWhenTheMaskHasThatLayersBit) {
    for (std::uint32_t layer = 0; layer < 32; ++layer) {
        PhysicsWorld world;
        const ShapeId wall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5}), layer));
        ASSERT_TRUE(wall.IsSet()) << world.LastError();
        for (const MaskCase& c : kMaskCases) {
            SCOPED_TRACE("layer " + std::to_string(layer) + ", mask with " + c.name);
            const auto hit = world.Raycast({0, 0, 0}, kForward, 100, c.mask(layer));
            ASSERT_EQ(hit.has_value(), c.hits);
            if (hit) {
                EXPECT_EQ(hit->shape, wall);
            }
        }
    }
}

TEST(PhysicsRaycast, AHitReportsTheFacePointNormalAndDistance) {
    PhysicsWorld world;
    const ShapeId wall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5})));
    const ShapeId ball = world.AddShape(NoBody, Sphere(1, At({10, 0, 0})));

    // The direction has length 2, yet the expected distance is 4.5 and not 2.25: distance is in
    // world units, whatever the length of the direction. The wall is 1 thick and centred at z = 5,
    // so its near face is at 5 - 0.5 = 4.5. Casting at y = 1 tells the point that was struck from
    // the centre of the face.
    const auto wallHit = world.Raycast({0, 1, 0}, {0, 0, 2}, 100, kAllLayers);
    ASSERT_TRUE(wallHit);
    EXPECT_EQ(wallHit->shape, wall);
    EXPECT_EQ(wallHit->body, NoBody);
    EXPECT_NEAR(wallHit->distance, 4.5f, 1e-3f);
    EXPECT_NEAR(glm::distance(wallHit->point, glm::vec3(0, 1, 4.5f)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(wallHit->normal, glm::vec3(0, 0, -1)), 0.0f, 1e-3f);

    // The ball's centre is 10 away and its radius is 1, so the ray meets it at 9. The normal
    // points back towards the origin of the ray.
    const auto ballHit = world.Raycast({0, 0, 0}, {1, 0, 0}, 100, kAllLayers);
    ASSERT_TRUE(ballHit);
    EXPECT_EQ(ballHit->shape, ball);
    EXPECT_NEAR(ballHit->distance, 9.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(ballHit->normal, glm::vec3(-1, 0, 0)), 0.0f, 1e-3f);
}

TEST(PhysicsRaycast, TheClosestShapeWithinReachIsHit) {
    PhysicsWorld world;
    const ShapeId nearWall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5})));
    const ShapeId farWall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 10})));
    const auto hit = world.Raycast({0, 0, 0}, kForward, 100, kAllLayers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, nearWall);
    // The near face is at 4.5, so a reach of 4.4 stops just short of it.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, kForward, 4.4f, kAllLayers));

    // A mask without the near wall's layer lets the ray through to the far one.
    EXPECT_TRUE(world.SetShapeLayer(nearWall, 2));
    // The far wall is still on layer 0, whose bit this mask keeps; only bit 2 is cleared.
    const auto through = world.Raycast({0, 0, 0}, kForward, 100, ~(1u << 2));
    ASSERT_TRUE(through);
    EXPECT_EQ(through->shape, farWall);
}

TEST(PhysicsRaycast, TriggersAreHitOnlyWhenAsked) {
    PhysicsWorld world;
    const ShapeId zone = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5}), 0, true));
    const ShapeId wall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 10})));
    // The zone stands in front of the wall, so getting the wall shows that triggers are skipped by
    // default and do not block the ray. The cast with the extra true argument returns the zone,
    // which is closer.
    EXPECT_EQ(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers)->shape, wall);
    EXPECT_EQ(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers, true)->shape, zone);
}

// Child poses are relative to the body at z = 5, so the three children stand side by side at x =
// -2, 0 and 2. Each reaches 0.5 towards the ray, which is why one distance, 5 - 0.5 = 4.5, fits
// the boxes and the sphere alike.
TEST(PhysicsRaycast, ACompoundBodyAnswersWithTheChildShapeHitAndTheBody) {
    PhysicsWorld world;
    BodyDesc desc = Dynamic({0, 0, 5});
    desc.useGravity = false;
    const BodyId body = world.CreateBody(desc);
    const ShapeId left = world.AddShape(body, Box({1, 1, 1}, At({-2, 0, 0}), 3));
    const ShapeId middle = world.AddShape(body, Sphere(0.5f, At({0, 0, 0}), 4));
    const ShapeId right = world.AddShape(body, Box({1, 1, 1}, At({2, 0, 0}), 5));

    struct Case {
        float x;
        ShapeId expected;
    };
    for (const Case& c : {Case{-2, left}, Case{0, middle}, Case{2, right}}) {
        SCOPED_TRACE("ray at x = " + std::to_string(c.x));
        const auto hit = world.Raycast({c.x, 0, 0}, kForward, 100, kAllLayers);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->shape, c.expected);
        EXPECT_EQ(hit->body, body);
        EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
    }

    // Each child keeps its own layer: a mask without layer 4 misses the middle sphere.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, kForward, 100, ~(1u << 4)));
    // The right box is on layer 5, so the mask that hides its sibling still finds it.
    EXPECT_TRUE(world.Raycast({2, 0, 0}, kForward, 100, ~(1u << 4)));
}

// No step runs in this test, so every change to a shape has to show in the very next query. The
// wall hides the crate on x = 0, while the pair stands apart at x = 3 with its children centred at
// z = 9 and z = 11.
TEST(PhysicsRaycast, ADisabledOrRemovedShapeIsMissedAtOnceAndAnEnabledOneHitAgain) {
    PhysicsWorld world;
    const ShapeId wall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5})));
    const BodyId crate = world.CreateBody(Dynamic({0, 0, 10}));
    const ShapeId crateBox = world.AddShape(crate, Box({1, 1, 1}));
    const BodyId pair = world.CreateBody(Dynamic({3, 0, 10}));
    const ShapeId front = world.AddShape(pair, Box({1, 1, 1}, At({0, 0, -1})));
    const ShapeId back = world.AddShape(pair, Box({1, 1, 1}, At({0, 0, 1})));

    ASSERT_TRUE(world.SetShapeEnabled(wall, false));
    EXPECT_EQ(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers)->shape, crateBox);
    ASSERT_TRUE(world.SetShapeEnabled(crateBox, false));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers));
    EXPECT_TRUE(world.SetShapeEnabled(wall, true));
    EXPECT_EQ(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers)->shape, wall);

    // One child of a compound goes; the ray reaches the other child behind it.
    EXPECT_EQ(world.Raycast({3, 0, 0}, kForward, 100, kAllLayers)->shape, front);
    EXPECT_TRUE(world.SetShapeEnabled(front, false));
    EXPECT_EQ(world.Raycast({3, 0, 0}, kForward, 100, kAllLayers)->shape, back);
    // The front child is still disabled, so once the back one is removed nothing is left on this
    // line.
    ASSERT_TRUE(world.RemoveShape(back));
    EXPECT_FALSE(world.Raycast({3, 0, 0}, kForward, 100, kAllLayers));
    EXPECT_FALSE(world.IsValid(back));
    EXPECT_FALSE(world.SetShapeEnabled(back, true)) << "a removed shape's id is stale";
}

TEST(PhysicsRaycast, MovedCollidersAreFoundWhereTheyNowAreBeforeAnyStep) {
    PhysicsWorld world;
    const ShapeId wall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5})));
    // The wall is 4 wide and now covers x = 18 to 22, so the old ray misses it and the one at x =
    // 20 finds it.
    EXPECT_TRUE(world.SetStaticShapePose(wall, At({20, 0, 5})));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers));
    EXPECT_TRUE(world.Raycast({20, 0, 0}, kForward, 100, kAllLayers));

    const BodyId door = world.CreateBody(Kinematic({0, 10, 5}));
    const ShapeId leaf = world.AddShape(door, Box({1, 1, 1}, At({0, 0, 1})));
    // The door starts 10 above the ray and is brought down onto its line. The leaf sits 1 further
    // along z, so its centre is at 6 and its near face at 5.5. The query uses the new pose
    // although no step has run.
    EXPECT_TRUE(world.MoveKinematic(door, At({0, 0, 5})));
    const auto hit = world.Raycast({0, 0, 0}, kForward, 100, kAllLayers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, leaf);
    EXPECT_NEAR(hit->distance, 5.5f, 1e-3f);

    // Now the leaf's centre is at 5 + 2 = 7, so its near face moves from 5.5 to 6.5.
    EXPECT_TRUE(world.SetShapeLocalPose(leaf, At({0, 0, 2})));
    EXPECT_NEAR(world.Raycast({0, 0, 0}, kForward, 100, kAllLayers)->distance, 6.5f, 1e-3f);
}

// The first shape keeps the default pose, which puts it around the origin, and the ray starts
// inside it at z = 0.2. The shape must neither be reported nor stop the ray, so the answer is the
// wall at 4.5 - 0.2 = 4.3.
TEST(PhysicsRaycast, ARayStartingInsideAShapeLeavesItAndHitsWhatLiesBeyond) {
    struct Case {
        const char* name;
        ShapeGeometry geometry;
    };
    for (const Case& c :
         {Case{"box", ShapeGeometry::Box({2, 2, 2})}, Case{"sphere", ShapeGeometry::Sphere(1)},
          Case{"capsule", ShapeGeometry::Capsule(0.5f, 3, 2)}}) {
        SCOPED_TRACE(c.name);
        PhysicsWorld world;
        EXPECT_TRUE(world.AddShape(NoBody, ShapeDesc{c.geometry}).IsSet());
        const ShapeId wall = world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5})));
        const auto hit = world.Raycast({0, 0, 0.2f}, kForward, 100, kAllLayers);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->shape, wall);
        EXPECT_NEAR(hit->distance, 4.3f, 1e-4f);
    }
}

TEST(PhysicsRaycast, ATurnedBoxIsHitOnItsTurnedFace) {
    PhysicsWorld world;
    // A 2 m cube turned 45 degrees about Y: its corner edge faces the ray along +Z, 1.41 m
    // nearer than its centre; a ray from the side at x = 0.5 meets the face whose normal is
    // (-0.71, 0, -0.71).
    const glm::quat turn = glm::angleAxis(0.78539816f, glm::vec3(0, 1, 0));
    EXPECT_TRUE(world.AddShape(NoBody, Box({2, 2, 2}, At({0, 0, 5}, turn))).IsSet());
    const auto edge = world.Raycast({0, 0, 0}, kForward, 100, kAllLayers);
    ASSERT_TRUE(edge);
    // The corner edge is half the diagonal of a 2 by 2 square from the centre, which is the square
    // root of 2, so the distance is about 3.586.
    EXPECT_NEAR(edge->distance, 5.0f - std::sqrt(2.0f), 1e-4f);
    // At 45 degrees the face recedes by 1 in z for each 1 in x. Half a unit to the side therefore
    // adds 0.5, giving about 4.086.
    const auto face = world.Raycast({-0.5f, 0, 0}, kForward, 100, kAllLayers);
    ASSERT_TRUE(face);
    EXPECT_NEAR(face->distance, 5.0f - std::sqrt(2.0f) + 0.5f, 1e-4f);
    EXPECT_NEAR(glm::distance(face->normal, glm::normalize(glm::vec3(-1, 0, -1))), 0.0f, 1e-4f);
}

// A direction of zero length, a NaN component and a reach of zero or less each give an empty
// result. The last cast uses the same origin and direction with an infinite reach and does hit, so
// the misses come from the arguments and not from the scene.
TEST(PhysicsRaycast, RaysThatCannotBeCastFindNothing) {
    PhysicsWorld world;
    EXPECT_TRUE(world.AddShape(NoBody, Box({4, 4, 1}, At({0, 0, 5}))).IsSet());
    const float nan = std::nanf("");
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 0}, 100, kAllLayers));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {nan, 0, 1}, 100, kAllLayers));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, kForward, 0, kAllLayers));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, kForward, -1, kAllLayers));
    EXPECT_TRUE(world.Raycast({0, 0, 0}, kForward, INFINITY, kAllLayers));
}

// Four shapes lie around the origin with their nearest points 0.5 away, inside the query radius of
// 1. The box at x = 5 and the second child at y = -6 are out of reach, so a body can be listed
// through one child and not the other. Comparing vectors checks the order too: the expected lists
// follow the order in which the shapes were added.
TEST(PhysicsOverlapSphere, ListsTheEnabledShapesOnTheMasksLayersThatTouchTheSphere) {
    PhysicsWorld world;
    const ShapeId a = world.AddShape(NoBody, Box({1, 1, 1}, At({1, 0, 0}), 1));
    const ShapeId b = world.AddShape(NoBody, Sphere(0.5f, At({-1, 0, 0}), 2));
    const ShapeId zone = world.AddShape(NoBody, Box({1, 1, 1}, At({0, 1, 0}), 1, true));
    EXPECT_TRUE(world.AddShape(NoBody, Box({1, 1, 1}, At({5, 0, 0}), 1)).IsSet());
    const BodyId body = world.CreateBody(Dynamic({0, -1, 0}));
    const ShapeId child = world.AddShape(body, Sphere(0.5f, At({0, 0, 0}), 1));
    EXPECT_TRUE(world.AddShape(body, Sphere(0.5f, At({0, -5, 0}), 1)).IsSet());

    EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 1.0f, kAllLayers),
              (std::vector<ShapeId>{a, b, child}));
    EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 1.0f, 1u << 2), (std::vector<ShapeId>{b}));
    // Asking for triggers adds the zone, while the layer 1 mask drops b.
    EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 1.0f, 1u << 1, true),
              (std::vector<ShapeId>{a, zone, child}));
    EXPECT_TRUE(world.SetShapeEnabled(a, false));
    EXPECT_EQ(world.OverlapSphere({0, 0, 0}, 1.0f, 1u << 1), (std::vector<ShapeId>{child}));
}

} // namespace
} // namespace gloam::test
