// Components that join in a frame are started before any physics reaches them: Awake, OnEnable,
// Start, then fixed steps and their trigger and collision callbacks, at any frame length, on
// a scene's first frame, after a load and for objects spawned during a fixed step.
#include "host/Physics.h"
#include "host/World.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// Writes each lifecycle call it receives (the first of each kind) into the world's log.
class OrderRecorder : public Behaviour {
    GLOAM_COMPONENT(OrderRecorder)
    static constexpr FramePass kPasses = FramePass::FixedUpdate;

public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnTriggerEnter(Collider&) override { Note("OnTriggerEnter"); }
    void OnCollisionEnter(const Collision&) override { Note("OnCollisionEnter"); }
    std::vector<std::string> calls;

private:
    void Note(const std::string& what) {
        if (std::find(calls.begin(), calls.end(), what) == calls.end()) calls.push_back(what);
    }
};

const std::vector<std::string> kTriggerOrder = {"Awake", "OnEnable", "Start", "FixedUpdate",
                                                "OnTriggerEnter"};
const std::vector<std::string> kCollisionOrder = {"Awake", "OnEnable", "Start", "FixedUpdate",
                                                  "OnCollisionEnter"};

// A trigger volume with a kinematic body already inside it, and a crate resting on a floor;
// both carry a recorder.
json Objects() {
    return json::array(
        {{{"name", "Zone"},
          {"components",
           json::array({{{"type", "BoxCollider"}, {"size", {4, 4, 4}}, {"isTrigger", true}},
                        {{"type", "OrderRecorder"}}})}},
         {{"name", "Visitor"},
          {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                      {{"type", "SphereCollider"}, {"radius", 0.5}}})}},
         {{"name", "Floor"},
          {"position", {20, -0.5, 0}},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {10, 1, 10}}}})}},
         {{"name", "Crate"},
          {"position", {20, 0.49, 0}},
          {"components", json::array({{{"type", "OrderRecorder"}},
                                      {{"type", "RigidBody"}},
                                      {{"type", "BoxCollider"}}})}}});
}

const double kFrameLengths[] = {1.0 / 144, 1.0 / 60, 1.0 / 45, 1.0 / 30, 1.0 / 20, 0.1};

} // namespace

TEST(StartOrder, ComponentsOfANewSceneStartBeforeTheirFirstStepAndContactsAtAnyFrameLength) {
    for (double dt : kFrameLengths) {
        SCOPED_TRACE("frame of " + std::to_string(dt) + " s");
        TestGame g([](Registry& r) { r.Add<OrderRecorder>(); });
        g.Scene("S", Objects());
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step(6, dt);
        EXPECT_EQ(g.Get<OrderRecorder>("/Zone").calls, kTriggerOrder);
        EXPECT_EQ(g.Get<OrderRecorder>("/Crate").calls, kCollisionOrder);
    }
}

TEST(StartOrder, AfterALoadTheNewScenesComponentsStartBeforeItsFirstStep) {
    for (double dt : kFrameLengths) {
        SCOPED_TRACE("frame of " + std::to_string(dt) + " s");
        TestGame g([](Registry& r) { r.Add<OrderRecorder>(); });
        g.Scene("Menu", json::array({{{"name", "Title"}}})).Scene("S", Objects());
        ASSERT_TRUE(g.Start("Menu"));
        g.Step(3, dt);
        g.world().scenes().LoadSceneAsync("S");
        g.Step(6, dt);
        EXPECT_EQ(g.Get<OrderRecorder>("/Zone").calls, kTriggerOrder);
        EXPECT_EQ(g.Get<OrderRecorder>("/Crate").calls, kCollisionOrder);
    }
}

// A trigger spawned by a trigger callback, during the first of a frame's fixed steps, overlaps
// the visitor: it is started before the frame's next step brings its entry.
class Spawner : public Behaviour {
    GLOAM_COMPONENT(Spawner)
public:
    void OnTriggerEnter(Collider&) override {
        if (done) return;
        done = true;
        GameObject& o = world().CreateObject("Spawned");
        o.AddComponent<BoxCollider>([](BoxCollider& b) {
            b.isTrigger = true;
            b.size = Vec3(3);
        });
        o.AddComponent<OrderRecorder>();
    }
    bool done = false;
};

TEST(StartOrder, AnObjectSpawnedDuringAFixedStepStartsBeforeTheNextStepOfTheSameFrame) {
    TestGame g([](Registry& r) {
        r.Add<OrderRecorder>();
        r.Add<Spawner>();
    });
    g.Scene("S",
            json::array(
                {{{"name", "Zone"},
                  {"components",
                   json::array({{{"type", "BoxCollider"}, {"size", {4, 4, 4}}, {"isTrigger", true}},
                                {{"type", "Spawner"}}})}},
                 {{"name", "Visitor"},
                  {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                              {{"type", "SphereCollider"}, {"radius", 0.5}}})}}}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1, 0.1); // five fixed steps in one frame
    EXPECT_EQ(g.Get<OrderRecorder>("/Spawned").calls, kTriggerOrder);
}
