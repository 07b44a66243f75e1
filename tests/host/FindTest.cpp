// Finding objects by tag and components by kind: hierarchy order through retagging,
// reparenting and removal, derived classes, creation order across classes, inactive objects.
#include "HostWorld.h"

#include "host/Camera.h"
#include "host/driver/WorldDriver.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Turns a search result into names, so that a failed match prints a readable order instead of
// pointers.
std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
    std::vector<std::string> out;
    for (GameObject* o : objects)
        out.push_back(o->name());
    return out;
}

// Adds nothing to Recorder, so a search for Recorder can return it only by following the class
// relation.
class Special : public Recorder {
    GLOAM_COMPONENT(Special)
};

} // namespace

TEST(FindByTag, ObjectsComeInHierarchyOrderThroughRetaggingReparentingAndRemoval) {
    World w;
    GameObject& a = w.CreateObject("A");
    GameObject& b = w.CreateObject("B");
    GameObject& c = w.CreateObject("C");
    GameObject& b1 = w.CreateObject("B1", &b.transform());
    GameObject& b2 = w.CreateObject("B2", &b.transform());
    // B is left untagged on purpose: its children must be found although their parent does not
    // match.
    for (GameObject* o : {&a, &b1, &b2, &c})
        o->SetTag("Enemy");
    EXPECT_THAT(Names(w.FindGameObjectsWithTag("Enemy")),
                testing::ElementsAre("A", "B1", "B2", "C"));

    c.transform().SetParent(&a.transform()); // C now under A, before B's children
    b1.transform().SetParent(nullptr);       // B1 a root after C's old place
    // The roots are now A, B, B1, and a walk that visits children before the next root gives A, C,
    // B2, B1.
    EXPECT_THAT(Names(w.FindGameObjectsWithTag("Enemy")),
                testing::ElementsAre("A", "C", "B2", "B1"));

    a.SetTag("Untagged");
    b2.SetActive(false);
    // C stays in the result although its parent A no longer matches, because the tag is compared
    // per object.
    EXPECT_THAT(Names(w.FindGameObjectsWithTag("Enemy")), testing::ElementsAre("C", "B1"))
        << "a retagged object and an inactive one are not found";
    EXPECT_EQ(w.FindWithTag("Enemy"), &c);

    // Destroy is followed by a frame before the lookups, so that B1 is gone by then.
    WorldDriver(w).DestroyImmediate(a); // takes C with it
    w.Destroy(b1);
    StepWorld(w);
    // B2 still exists with this tag; the result is empty only because B2 is inactive.
    EXPECT_TRUE(w.FindGameObjectsWithTag("Enemy").empty());
    EXPECT_EQ(w.FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(w.FindWithTag("enemy"), nullptr) << "tags are case-sensitive";
    EXPECT_THAT(Names(w.FindGameObjectsWithTag("Untagged")), testing::ElementsAre("B"));
}

TEST(FindByKind, ComponentsOfAClassAndItsSubclassesComeInCreationOrder) {
    World w;
    std::vector<std::string> timeline;
    GameObject& one = w.CreateObject("One");
    GameObject& two = w.CreateObject("Two");
    // The two classes are created interleaved, so a result grouped by class or by object could not
    // pass for creation order.
    Recorder& r1 = AddRecorder(one, timeline, "r1");
    Special& s1 = two.AddComponent<Special>();
    Recorder& r2 = AddRecorder(two, timeline, "r2");
    EXPECT_EQ(w.FindAll<Recorder>(), (std::vector<Recorder*>{&r1, &s1, &r2}));
    EXPECT_EQ(w.FindAll<Special>(), (std::vector<Special*>{&s1}));
    EXPECT_TRUE(w.FindAll<Camera>().empty());
    EXPECT_EQ(w.FindFirst<Recorder>(), &r1);

    one.SetActive(false);
    EXPECT_EQ(w.FindFirst<Recorder>(), &s1) << "components on inactive objects are skipped";
    w.Destroy(s1);
    StepWorld(w);
    // r1 still exists but is hidden by its inactive object, which leaves r2 alone.
    EXPECT_EQ(w.FindAll<Recorder>(), (std::vector<Recorder*>{&r2}));
    EXPECT_EQ(w.FindFirst<Special>(), nullptr);

    // A class first seen after a search is found by the next one.
    Special& s2 = one.AddComponent<Special>();
    one.SetActive(true);
    EXPECT_EQ(w.FindAll<Special>(), (std::vector<Special*>{&s2}));
    // Reactivating One brings back r1 and s2 together, yet r2 stands between them: the order
    // follows creation, not the owning object.
    EXPECT_EQ(w.FindAll<Recorder>(), (std::vector<Recorder*>{&r1, &r2, &s2}));
}

TEST(FindByKind, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    World w;
    // Side's camera is the oldest but has no tag, so age alone must not make it the main one.
    GameObject& side = w.CreateObject("Side");
    side.AddComponent<Camera>();
    GameObject& first = w.CreateObject("First");
    first.SetTag("MainCamera");
    Camera& c1 = first.AddComponent<Camera>();
    GameObject& second = w.CreateObject("Second");
    second.SetTag("MainCamera");
    Camera& c2 = second.AddComponent<Camera>();
    EXPECT_EQ(Camera::main(w), &c1);
    c1.SetEnabled(false);
    EXPECT_EQ(Camera::main(w), &c2);
    WorldDriver(w).DestroyImmediate(second);
    // What remains is c1, tagged but disabled, and Side's camera, enabled but untagged; neither
    // qualifies.
    EXPECT_EQ(Camera::main(w), nullptr);
}
