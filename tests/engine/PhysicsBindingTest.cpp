// Colliders and bodies in scenes: ray casts by layer, compound bodies, triggers per step,
// disabled colliders, and poses kept in step both ways.
#include "host/Animation.h"
#include "host/Physics.h"
#include "support/TestGame.h"

#include <cmath>
#include <limits>

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// Counts its object's trigger callbacks.
class TriggerCounter : public Behaviour {
    GLOAM_COMPONENT(TriggerCounter)
public:
    // Collisions are counted apart from triggers, so one component serves both the zone tests and
    // the landing test.
    int enter = 0, stay = 0, exit = 0, collisions = 0;
    float lastImpact = 0;
    void OnTriggerEnter(Collider&) override { ++enter; }
    void OnTriggerStay(Collider&) override { ++stay; }
    void OnTriggerExit(Collider&) override { ++exit; }
    // Only the length of the relative velocity is kept, so it does not matter which of the two
    // bodies it is measured from. A later collision overwrites it.
    void OnCollisionEnter(const Collision& c) override {
        ++collisions;
        lastImpact = glm::length(c.relativeVelocity);
    }
};

void Register(Registry& r) {
    r.Add<TriggerCounter>();
}

// The collider is always components[0] and the extras come after it; callers rely on that order
// when they set isTrigger or size on the result. Without a size the box is one unit wide, so its
// faces lie 0.5 from its position.
json Box(const std::string& name, json pos, int layer = 0, json extra = json::array()) {
    json comps = json::array({{{"type", "BoxCollider"}}});
    for (auto& e : extra)
        comps.push_back(e);
    return {{"name", name}, {"position", pos}, {"layer", layer}, {"components", comps}};
}

} // namespace

TEST(PhysicsBinding, ARayCastHitsAColliderOnEveryLayerItsMaskHolds) {
    // Each layer gets a fresh game, so the wall is the only thing a ray can meet. Going through
    // all 32 covers the highest bit of the mask too.
    for (int layer = 0; layer < 32; ++layer) {
        TestGame g(Register);
        g.Scene("S", json::array({Box("Wall", {0, 0, 5}, layer)}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        PhysicsService& p = g.world().physics();
        auto hit = p.Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Only(layer));
        ASSERT_TRUE(hit) << "layer " << layer;
        EXPECT_EQ(&hit->collider->gameObject(), &g.Obj("/Wall"));
        // The wall's centre is at 5 and its near face at 5 - 0.5 = 4.5.
        EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
        // This mask holds every layer except the wall's. The shifted 1 is unsigned, which keeps
        // the shift for layer 31 well defined.
        EXPECT_FALSE(p.Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask{~(uint32_t{1} << layer)}))
            << "layer " << layer;
        EXPECT_FALSE(p.Raycast(Vec3(0), Vec3(0, 0, 1), 4.4f, LayerMask::Everything()))
            << "too short";
    }
}

TEST(PhysicsBinding, ADisabledColliderIsOutOfRayCastsAtOnce) {
    TestGame g(Register);
    g.Scene("S", json::array({Box("Wall", {0, 0, 5})}));
    ASSERT_TRUE(g.Start());
    auto& box = g.Get<BoxCollider>("/Wall");
    // No step runs between the switch and the ray cast, in either direction, so the change has to
    // reach the physics within the call itself.
    box.SetEnabled(false);
    EXPECT_FALSE(g.world().physics().Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Everything()));
    box.SetEnabled(true);
    EXPECT_TRUE(g.world().physics().Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Everything()));
}

TEST(PhysicsBinding, ACompoundBodyAnswersTheChildColliderAndTheBody) {
    TestGame g(Register);
    json crate = {{"name", "Crate"},
                  {"position", {0, 0, 5}},
                  {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                              {{"type", "BoxCollider"}}})},
                  {"children", json::array({Box("Lid", {0, 2, 0})})}};
    g.Scene("S", json::array({crate}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    // The lid stands at (0, 2, 5) in the world. At height 2 the ray passes over the crate's own
    // box, which reaches only to 0.5, so the hit must be the child's collider, while the body
    // reported is the parent's.
    auto hit =
        g.world().physics().Raycast(Vec3(0, 2, 0), Vec3(0, 0, 1), 100, LayerMask::Everything());
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->gameObject(), &g.Obj("/Crate/Lid"));
    ASSERT_NE(hit->rigidbody, nullptr);
    EXPECT_EQ(&hit->rigidbody->gameObject(), &g.Obj("/Crate"));
}

TEST(PhysicsBinding, TriggersReportEnterEveryStepOfStayAndExit) {
    TestGame g(Register);
    // The zone reaches from -0.5 to 0.5 on each axis. The mover's sphere of radius 0.25 starts at
    // z = -3 and is later put at z = 3, well clear on both sides.
    json zone = Box("Zone", {0, 0, 0}, 0, json::array({{{"type", "TriggerCounter"}}}));
    zone["components"][0]["isTrigger"] = true;
    json mover = {{"name", "Mover"},
                  {"position", {0, 0, -3}},
                  {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                              {{"type", "SphereCollider"}, {"radius", 0.25}}})}};
    g.Scene("S", json::array({zone, mover}));
    ASSERT_TRUE(g.Start());
    auto& counter = g.Get<TriggerCounter>("/Zone");
    g.Step(5, 0.02); // outside
    EXPECT_EQ(counter.enter, 0);
    g.Obj("/Mover").transform().SetPosition(Vec3(0));
    g.Step(1, 0.02);
    EXPECT_EQ(counter.enter, 1);
    // Stay is measured as a difference, so the test does not depend on whether the step of
    // entering also counts as a stay. With frames of 0.02 s each frame runs one physics step, and
    // ten frames must add exactly ten.
    const int stayBefore = counter.stay;
    g.Step(10, 0.02); // ten physics steps inside
    EXPECT_EQ(counter.stay - stayBefore, 10);
    g.Obj("/Mover").transform().SetPosition(Vec3(0, 0, 3));
    g.Step(2, 0.02);
    EXPECT_EQ(counter.exit, 1);
    // Leaving must not be taken for another entry.
    EXPECT_EQ(counter.enter, 1);
}

TEST(PhysicsBinding, ADynamicBodyFallsLandsAndWritesItsPoseBack) {
    TestGame g(Register);
    // The ground is one unit thick and centred at -0.5, so its top is at y = 0 and a crate resting
    // on it has its centre at 0.5.
    json ground = Box("Ground", {0, -0.5, 0}, 0, json::array({{{"type", "TriggerCounter"}}}));
    ground["components"][0]["size"] = {20, 1, 20};
    json crate = {{"name", "Crate"},
                  {"position", {0, 5, 0}},
                  {"components",
                   json::array({{{"type", "RigidBody"}, {"mass", 2}}, {{"type", "BoxCollider"}}})}};
    g.Scene("S", json::array({ground, crate}));
    ASSERT_TRUE(g.Start());
    g.StepSeconds(3, 0.02);
    EXPECT_NEAR(g.Obj("/Crate").transform().position().y, 0.5f, 0.05f);
    auto& counter = g.Get<TriggerCounter>("/Ground");
    // Exactly one enter is expected for the whole landing; resting on the ground afterwards must
    // not report new ones.
    EXPECT_EQ(counter.collisions, 1);
    // The crate falls from 5 to 0.5, a drop of 4.5, which gives sqrt(2 * 9.81 * 4.5), about 9.4.
    // The tolerance leaves room for fixed steps, since one step of 0.02 s already changes the
    // speed by about 0.2.
    EXPECT_NEAR(counter.lastImpact, std::sqrt(2 * 9.81f * 4.5f), 0.6f);
}

TEST(PhysicsBinding, ACollidersFollowItsAnimatedObject) {
    TestGame g(Register);
    g.Animation(
        "slide",
        {{"length", 1},
         {"tracks", json::array({{{"path", ""},
                                  {"position", json::array({json::array({0, {0, 0, 5}}),
                                                            json::array({1, {10, 0, 5}})})}}})}});
    // The wall has no RigidBody, so the animation moves a bare collider through its transform
    // alone.
    json wall =
        Box("Wall", {0, 0, 5}, 0,
            json::array({{{"type", "Animation"}, {"clip", "slide"}, {"clips", {"slide"}}}}));
    g.Scene("S", json::array({wall}));
    ASSERT_TRUE(g.Start());
    EXPECT_TRUE(g.world().physics().Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Everything()));
    // Runs past the clip's length of 1 s, so the wall has come to rest at x = 10 before it is
    // checked.
    g.StepSeconds(1.2, 0.02);
    EXPECT_NEAR(g.Obj("/Wall").transform().position().x, 10, 1e-3);
    // The wall now covers x from 9.5 to 10.5. A hit at x = 0 would mean that its collider had
    // stayed behind at the old place.
    EXPECT_FALSE(g.world().physics().Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Everything()));
    EXPECT_TRUE(
        g.world().physics().Raycast(Vec3(10, 0, 0), Vec3(0, 0, 1), 100, LayerMask::Everything()));
}

namespace {
json Ground() {
    json ground = Box("Ground", {0, -0.5, 0});
    ground["components"][0]["size"] = {20, 1, 20};
    return ground;
}
// The crate starts at y = 5 over a ground whose top is at 0. In the tests below a height of 5
// therefore means it has not moved, and 0.5 that it has landed.
json Crate(bool kinematic) {
    return {{"name", "Crate"},
            {"position", {0, 5, 0}},
            {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", kinematic}},
                                        {{"type", "BoxCollider"}}})}};
}
float Height(TestGame& g) {
    return g.Obj("/Crate").transform().position().y;
}
} // namespace

TEST(PhysicsBinding, ABodySwitchedBetweenKinematicAndDynamicFollowsItsNewKind) {
    TestGame g(Register);
    g.Scene("S", json::array({Ground(), Crate(true)}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    auto& body = g.Get<RigidBody>("/Crate");
    g.StepSeconds(1, 0.02);
    EXPECT_NEAR(Height(g), 5, 1e-4) << "kinematic bodies stay where they are put";
    body.SetKinematic(false);
    g.StepSeconds(3, 0.02);
    EXPECT_NEAR(Height(g), 0.5f, 0.05f) << "dynamic: falls and lands";
    // The crate lies on the ground by now. Once kinematic again it must take the position set on
    // its transform and hold it against gravity for a second.
    body.SetKinematic(true);
    g.Obj("/Crate").transform().SetPosition(Vec3(3, 4, 0));
    g.StepSeconds(1, 0.02);
    EXPECT_NEAR(Height(g), 4, 1e-4);
    // Checks the collider and not just the transform: from above, the ray meets the crate's top at
    // 4 + 0.5 = 4.5.
    auto hit =
        g.world().physics().Raycast(Vec3(3, 10, 0), Vec3(0, -1, 0), 100, LayerMask::Everything());
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 4.5f, 1e-3f);
}

TEST(PhysicsBinding, ABodyDeactivatedAndActivatedAgainStillFalls) {
    TestGame g(Register);
    g.Scene("S", json::array({Ground(), Crate(false)}));
    ASSERT_TRUE(g.Start());
    g.Obj("/Crate").SetActive(false);
    g.StepSeconds(1, 0.02);
    EXPECT_NEAR(Height(g), 5, 1e-4) << "an inactive body does not move";
    // The ray runs from y = 10 down to 5.4, just past where the top of an active crate would be,
    // at 5.5. It ends far above the ground, so nothing else can be hit.
    EXPECT_FALSE(
        g.world().physics().Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 4.6f, LayerMask::Everything()));
    // The body has to be dynamic again after this, and not merely visible to ray casts.
    g.Obj("/Crate").SetActive(true);
    g.StepSeconds(3, 0.02);
    EXPECT_NEAR(Height(g), 0.5f, 0.05f);
}

TEST(PhysicsBinding, AColliderReparentedOntoABodyMovesWithIt) {
    TestGame g(Register);
    // The cart's own sphere is tiny, and the rays below start at z = 1, beyond it, so they can
    // only meet the lid.
    json cart = {{"name", "Cart"},
                 {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                             {{"type", "SphereCollider"}, {"radius", 0.1}}})}};
    g.Scene("S", json::array({cart, Box("Lid", {0, 0, 5})}));
    ASSERT_TRUE(g.Start());
    // The lid keeps its world position, 5 in front of the cart. Moving the cart to x = 10 must
    // then carry it to (10, 0, 5).
    g.Obj("/Lid").transform().SetParent(&g.Obj("/Cart").transform(), true);
    g.Obj("/Cart").transform().SetPosition(Vec3(10, 0, 0));
    g.StepSeconds(0.2, 0.02);
    PhysicsService& p = g.world().physics();
    // The lid's old place must be empty: a collider still registered as static at (0, 0, 5) would
    // be hit here.
    EXPECT_FALSE(p.Raycast(Vec3(0, 0, 1), Vec3(0, 0, 1), 100, LayerMask::Everything()));
    auto hit = p.Raycast(Vec3(10, 0, 1), Vec3(0, 0, 1), 100, LayerMask::Everything());
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->gameObject(), &g.Obj("/Cart/Lid"));
    ASSERT_NE(hit->rigidbody, nullptr);
    EXPECT_EQ(&hit->rigidbody->gameObject(), &g.Obj("/Cart"));
    // And back out: static again, where it was left.
    g.Obj("/Cart/Lid").transform().SetParent(nullptr, true);
    // Moving the cart back would drag the lid along if it were still part of that body. The lid
    // must stay at x = 10 and report no body.
    g.Obj("/Cart").transform().SetPosition(Vec3(0));
    g.StepSeconds(0.2, 0.02);
    hit = p.Raycast(Vec3(10, 0, 1), Vec3(0, 0, 1), 100, LayerMask::Everything());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->rigidbody, nullptr);
}

namespace {
// Removes whatever enters it, and counts what it saw.
class Shredder : public Behaviour {
    GLOAM_COMPONENT(Shredder)
public:
    int enter = 0, exit = 0;
    // The other object is destroyed while the physics is still handing out its callbacks, which is
    // the case the test below needs.
    void OnTriggerEnter(Collider& other) override {
        ++enter;
        world().Destroy(other.gameObject());
    }
    void OnTriggerExit(Collider&) override { ++exit; }
};
} // namespace

TEST(PhysicsBinding, ObjectsRemovedInsideATriggerCallbackLeaveTheZoneQuietly) {
    TestGame g([](Registry& r) {
        Register(r);
        r.Add<Shredder>();
    });
    json zone = Box("Zone", {0, 0, 0}, 0, json::array({{{"type", "Shredder"}}}));
    zone["components"][0]["isTrigger"] = true;
    // Four units wide, the zone holds both balls at x = -1 and x = 1 at once.
    zone["components"][0]["size"] = {4, 4, 4};
    // Each ball also has trigger handlers of its own, so the object being removed is itself a
    // listener.
    auto ball = [](const std::string& name, float x) {
        return json{{"name", name},
                    {"position", {x, 0, -5}},
                    {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                                {{"type", "SphereCollider"}, {"radius", 0.25}},
                                                {{"type", "TriggerCounter"}}})}};
    };
    g.Scene("S", json::array({zone, ball("A", -1), ball("B", 1)}));
    ASSERT_TRUE(g.Start());
    g.Step(2, 0.02);
    // Both balls are moved before the next step, so they enter together and two removals fall into
    // the same round of callbacks.
    g.Obj("/A").transform().SetPosition(Vec3(-1, 0, 0));
    g.Obj("/B").transform().SetPosition(Vec3(1, 0, 0));
    g.Step(3, 0.02);
    auto& shredder = g.Get<Shredder>("/Zone");
    EXPECT_EQ(shredder.enter, 2);
    EXPECT_EQ(g.world().Find("/A"), nullptr);
    EXPECT_EQ(g.world().Find("/B"), nullptr);
    // Further steps must not bring up a removed ball again as a new entry.
    g.Step(3, 0.02);
    EXPECT_EQ(shredder.enter, 2);
    EXPECT_FALSE(g.log().Contains(LogLevel::Error, ""));
}

TEST(PhysicsBinding, AColliderGrowsAndMovesWithItsParentsScale) {
    TestGame g(Register);
    json big = {{"name", "Big"}, {"children", json::array({Box("Wall", {0, 0, 5})})}};
    g.Scene("S", json::array({big}));
    ASSERT_TRUE(g.Start());
    // The parent's scale moves the wall's centre from 5 to 10 and doubles its half width to 1, so
    // the near face is at 9. No step runs before the ray cast, so the scale has to be taken up
    // without one.
    g.Obj("/Big").transform().SetLocalScale(Vec3(2));
    auto hit = g.world().physics().Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Everything());
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 9, 1e-3f);
    // Scaled again, this time through a new parent that is already large.
    GameObject& huge = g.world().CreateObject("Huge");
    huge.transform().SetLocalScale(Vec3(3));
    // With false the wall keeps its local position and scale and takes on the new parent's: centre
    // 3 * 5 = 15, half width 1.5, near face 13.5. Keeping the world pose would have left it at 9.
    g.Obj("/Big/Wall").transform().SetParent(&huge.transform(), false);
    hit = g.world().physics().Raycast(Vec3(0), Vec3(0, 0, 1), 100, LayerMask::Everything());
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 13.5f, 1e-3f);
}

TEST(PhysicsBinding, ARefusedCallIsLoggedWithTheComponentAndTheCallAndChangesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        // The name of the call as the log gives it, which can differ from the component's method:
        // SetVelocity is reported as SetLinearVelocity.
        const char* call;
        const char* reason;
        std::function<void(RigidBody&)> make;
    };
    const std::vector<Case> cases = {
        {"SetLinearVelocity", "velocity is not finite",
         [=](RigidBody& b) {
             b.SetVelocity({nan, 0, 0});
         }},
        {"SetAngularVelocity", "velocity is not finite",
         [=](RigidBody& b) {
             b.SetAngularVelocity({0, nan, 0});
         }},
        {"AddForce", "force is not finite",
         [=](RigidBody& b) {
             b.AddForce({0, 0, nan});
         }},
        {"AddTorque", "torque is not finite",
         [=](RigidBody& b) {
             b.AddTorque({nan, nan, nan});
         }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.call);
        TestGame g(Register);
        json crate = {{"name", "Crate"},
                      {"position", {0, 5, 0}},
                      {"components", json::array({{{"type", "RigidBody"}, {"mass", 2}},
                                                  {{"type", "BoxCollider"}}})}};
        g.Scene("S", json::array({crate}));
        ASSERT_TRUE(g.Start());
        // Lets the crate start falling first, so there is a motion under way that the refused call
        // could disturb.
        g.StepSeconds(0.1, 0.02);
        tc.make(g.Get<RigidBody>("/Crate"));
        // The call is named twice, once by the sentence around it and once at the head of the
        // reason, as in "The physics refused AddForce for the RigidBody on /Crate: AddForce: force
        // is not finite".
        EXPECT_TRUE(g.log().Contains(
            LogLevel::Error, std::string("The physics refused ") + tc.call +
                                 " for the RigidBody on /Crate: " + tc.call + ": " + tc.reason));
        // A NaN that had got into the body would spread to its position in these steps, so the
        // check comes after them.
        g.StepSeconds(0.1, 0.02);
        const Vec3 p = g.Obj("/Crate").transform().position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(p.y, 5.0f); // still falling as before
    }
}
