// Transforms: world and local poses through parents, reparenting with and without keeping
// the world pose, directions, and moves in world or self space.
#include "HostWorld.h"

#include <glm/gtx/norm.hpp>

using namespace gloam;
using namespace gloam::test;

namespace {
// The check bounds the length of the whole difference vector rather than each component, so an
// error of 1e-4 spread over two axes already fails. It is an EXPECT, so the later checks of a test
// still run after a miss.
void ExpectNear(const Vec3& a, const Vec3& b, const char* what) {
    EXPECT_LT(glm::length(a - b), 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z
                                         << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}
} // namespace

TEST(Transforms, AChildFollowsItsParentsPositionRotationAndScale) {
    World w;
    Transform& p = w.CreateObject("P").transform();
    Transform& c = w.CreateObject("C", &p).transform();
    p.SetLocalPosition(Vec3(1, 0, 0));
    p.SetLocalEulerAngles(Vec3(0, 90, 0));
    p.SetLocalScale(Vec3(2));
    c.SetLocalPosition(Vec3(0, 0, 1));
    // The child's local (0,0,1) is scaled by 2 to (0,0,2), turned by the 90 degree yaw to (2,0,0),
    // then moved by the parent's (1,0,0), which gives (3,0,0). Another order of these steps would
    // give another point.
    ExpectNear(c.position(), Vec3(3, 0, 0), "position");
    ExpectNear(c.forward(), Vec3(1, 0, 0), "forward");
    ExpectNear(c.lossyScale(), Vec3(2), "scale");
    ExpectNear(p.InverseTransformPoint(c.position()), Vec3(0, 0, 1), "back to local");
}

TEST(Transforms, ReparentingKeepsTheWorldPoseOrTheLocalPoseAsAsked) {
    World w;
    Transform& a = w.CreateObject("A").transform();
    a.SetLocalPosition(Vec3(5, 0, 0));
    Transform& c = w.CreateObject("C").transform();
    c.SetLocalPosition(Vec3(1, 1, 1));
    c.SetParent(&a, true);
    ExpectNear(c.position(), Vec3(1, 1, 1), "world kept");
    // The parent stands at x = 5, so keeping the world x of 1 needs a local x of 1 - 5 = -4.
    ExpectNear(c.localPosition(), Vec3(-4, 1, 1), "local changed");
    // With false the local numbers stay as they are, so (-4,1,1) becomes the world position once
    // there is no parent.
    c.SetParent(nullptr, false);
    ExpectNear(c.position(), Vec3(-4, 1, 1), "local kept");
    EXPECT_EQ(&c.root(), &c);
    EXPECT_EQ(w.roots().size(), 2u);
}

TEST(Transforms, EulerAnglesApplyZThenXThenYAndComeBackBetweenZeroAnd360) {
    const Vec3 e(30, 200, 10);
    const Quat q = EulerToQuat(e);
    // In a quaternion product the rightmost factor turns a vector first, so this is Z, then X,
    // then Y.
    const Quat expected = glm::angleAxis(glm::radians(200.0f), Vec3(0, 1, 0)) *
                          glm::angleAxis(glm::radians(30.0f), Vec3(1, 0, 0)) *
                          glm::angleAxis(glm::radians(10.0f), Vec3(0, 0, 1));
    // A quaternion and its negative stand for the same rotation, so the dot product may be 1 or
    // -1.
    EXPECT_NEAR(std::fabs(glm::dot(q, expected)), 1.0f, 1e-5f);
    ExpectNear(QuatToEuler(q), e, "round trip");
    ExpectNear(QuatToEuler(EulerToQuat(Vec3(-90, 0, 0))), Vec3(270, 0, 0), "wrapped");
}

TEST(Transforms, TranslateAndRotateInSelfOrWorldSpace) {
    World w;
    Transform& t = w.CreateObject("T").transform();
    t.SetEulerAngles(Vec3(0, 90, 0));
    t.Translate(Vec3(0, 0, 1), Space::Self);
    ExpectNear(t.position(), Vec3(1, 0, 0), "self forward is world +X");
    t.Translate(Vec3(0, 0, 1), Space::World);
    ExpectNear(t.position(), Vec3(1, 0, 1), "world +Z");
    // The object faces world +X after the first 90 degree yaw, and another 90 degrees about world
    // Y brings it to -Z.
    t.Rotate(Vec3(0, 90, 0), Space::World);
    ExpectNear(t.forward(), Vec3(0, 0, -1), "turned to face -Z");
}

TEST(RandomRanges, FloatRangesIncludeBothEndsAndWholeRangesExcludeTheTop) {
    Random r(7);
    // The bounds start crossed, so the first draw replaces them whatever it is.
    float lo = 1, hi = 0;
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 200000; ++i) {
        const int k = r.Range(0, 3);
        // This has to stop the test before the next line, which uses k as an index into three
        // counters.
        ASSERT_TRUE(k >= 0 && k < 3);
        ++counts[k];
        const float v = r.Value();
        ASSERT_TRUE(v >= 0 && v <= 1);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    for (int c : counts)
        EXPECT_NEAR(c, 200000 / 3, 2000);
    // Among 200000 even draws the lowest is expected near 1/200000 = 5e-6, well below this limit.
    // The checks show that draws come close to both ends, not that an end is hit exactly.
    EXPECT_LT(lo, 1e-4f);
    EXPECT_GT(hi, 1 - 1e-4f);
    EXPECT_EQ(r.Range(5, 5), 5) << "an empty range gives its lower end";
    const float f = r.Range(2.0f, 2.0f);
    EXPECT_EQ(f, 2.0f);
    const Quat q = r.Rotation();
    EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
}

TEST(RandomRanges, TheSameSeedGivesTheSameDraws) {
    // Two separate generators are drawn in turn, so state shared between them would make the pairs
    // differ.
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a.Range(0.0f, 10.0f), b.Range(0.0f, 10.0f));
}
