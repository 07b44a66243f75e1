// Loading scenes by name: replacement at the end of the frame, unknown and path-like names
// refused, objects kept across loads, templates spawned at a pose.
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {
json One(const std::string& name) {
    // The innermost braces become a JSON object and the next pair an array element, so One("InA")
    // yields [{"name": "InA"}], a complete object list for a scene.
    return json::array({{{"name", name}}});
}
} // namespace

TEST(SceneLoading, ALoadReplacesEveryLoadedSceneAtTheEndOfTheFrame) {
    TestGame g;
    g.Scene("A", One("InA")).Scene("B", One("InB"));
    ASSERT_TRUE(g.Start("A"));
    // Held as a Ref because it is asked again after the object has been destroyed, when a plain
    // reference would dangle.
    Ref<GameObject> a(&g.Obj("/InA"));
    EXPECT_TRUE(g.world().scenes().LoadSceneAsync("B"));
    EXPECT_TRUE(g.world().scenes().IsLoading());
    EXPECT_FALSE(a.IsAbsent()) << "still there until the frame ends";
    g.Step();
    EXPECT_TRUE(a.IsAbsent());
    EXPECT_NE(g.world().Find("/InB"), nullptr);
    EXPECT_EQ(g.world().scenes().ActiveSceneName(), "B");
    EXPECT_EQ(g.Count("scene.active", {{"name", "B"}}), 1u);
}

TEST(SceneLoading, NamesOutsideTheSceneListAreRefusedWithAnError) {
    TestGame g;
    g.Scene("A", One("InA"));
    // This text parses as a scene, so the refusal of "../secret" cannot be put down to malformed
    // JSON.
    g.WriteText("secret.json", R"({"name": "x", "objects": [{"name": "Leak"}]})");
    ASSERT_TRUE(g.Start());
    // Some of these are other spellings of the listed scene, such as "scenes/A" and "A.json". They
    // must be refused as well, so a name has to match the list as it stands.
    for (const char* name : {"Nowhere", "../secret", "scenes/A", "/tmp/A", "A.json", ""}) {
        EXPECT_FALSE(g.world().scenes().LoadSceneAsync(name)) << name;
        EXPECT_TRUE(
            g.log().Contains(LogLevel::Error, "Scene '" + std::string(name) +
                                                  "' couldn't be loaded because it is not in the "
                                                  "game's scene list (the scenes: A)"))
            << name;
    }
    // A refused name must leave nothing pending, so the starting scene is still in place after the
    // frame ends.
    g.Step();
    EXPECT_NE(g.world().Find("/InA"), nullptr);
}

TEST(SceneLoading, AnObjectKeptAcrossLoadsSurvivesAndTheRestGoes) {
    TestGame g;
    g.Scene("A", json::array({{{"name", "Keeper"}}, {{"name", "Other"}}})).Scene("B", One("InB"));
    ASSERT_TRUE(g.Start("A"));
    g.world().scenes().DontDestroyOnLoad(g.Obj("/Keeper"));
    g.world().scenes().LoadSceneAsync("B");
    g.Step();
    EXPECT_NE(g.world().Find("/Keeper"), nullptr);
    EXPECT_EQ(g.world().Find("/Other"), nullptr);
}

TEST(SceneLoading, ATemplateIsSpawnedAtAPoseWithItsHandlesInsideItsOwnTree) {
    TestGame g;
    g.Audio("pop", 0.1);
    g.TemplateAsset("Spark",
                    {{"name", "Spark"},
                     {"components", json::array({{{"type", "AudioSource"}, {"clip", "pop"}}})},
                     {"children", json::array({{{"name", "Glow"}}})}});
    // The scene starts empty, so the spawns and sounds counted below come from the two Instantiate
    // calls alone.
    g.Scene("A", json::array());
    ASSERT_TRUE(g.Start());
    const Template* t = g.world().assets().Get<Template>("Spark");
    ASSERT_NE(t, nullptr);
    GameObject* a = g.world().scenes().Instantiate(*t, Vec3(1, 2, 3), Identity(), nullptr);
    GameObject* b = g.world().scenes().Instantiate(*t, Vec3(4, 5, 6), Identity(), nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->transform().position(), Vec3(4, 5, 6));
    EXPECT_NE(a->transform().Find("Glow"), nullptr);
    EXPECT_EQ(g.Count("spawn", {{"template", "Spark"}}), 2u);
    EXPECT_EQ(g.Count("audio.play", {{"clip", "pop"}}), 2u);
}

namespace {
// Leaves something behind at the root when it goes, as a crate dropping its debris does.
class LeavesDebris : public Behaviour {
    GLOAM_COMPONENT(LeavesDebris)
public:
    // This runs while the old scene is being destroyed, so the new root object appears after the
    // teardown has begun.
    void OnDestroy() override { world().CreateObject("Debris"); }
};
} // namespace

TEST(SceneLoading, ObjectsSpawnedWhileTheOldSceneGoesDoNotLeakIntoTheNewOne) {
    TestGame g([](Registry& r) { r.Add<LeavesDebris>(); });
    g.Scene("A", json::array({{{"name", "Crate"}, {"components", {{{"type", "LeavesDebris"}}}}}}))
        .Scene("B", One("InB"));
    ASSERT_TRUE(g.Start("A")) << g.ProblemText();
    g.world().scenes().LoadSceneAsync("B");
    g.Step();
    EXPECT_NE(g.world().Find("/InB"), nullptr);
    EXPECT_EQ(g.world().Find("/Debris"), nullptr);
}

namespace {
// Kept outside the component because each load makes a new Reloader, and a member would start
// again from its initial value.
int g_awakenings = 0;
// Asks for its own scene again as soon as it wakes, a few times over.
class Reloader : public Behaviour {
    GLOAM_COMPONENT(Reloader)
public:
    void Awake() override {
        // The increment comes first, so wakes 1, 2 and 3 ask for a load and wake 4 does not, which
        // ends the chain.
        if (++g_awakenings < 4) world().scenes().LoadSceneAsync("A");
    }
};
} // namespace

TEST(SceneLoading, ALoadAskedForWhileASceneIsBeingReplacedWaitsForTheNextFrame) {
    g_awakenings = 0;
    TestGame g([](Registry& r) { r.Add<Reloader>(); });
    g.Scene("A", json::array({{{"name", "R"}, {"components", {{{"type", "Reloader"}}}}}}));
    ASSERT_TRUE(g.Start("A")) << g.ProblemText();
    EXPECT_EQ(g_awakenings, 1);
    // One step completes one load: frame 1 ends with 2 awakenings, frame 2 with 3 and frame 3 with
    // 4, when nothing is pending any more. Serving the request inside the running replacement
    // would reach 4 in the first frame.
    for (int frame = 1; frame <= 3; ++frame) {
        g.Step();
        EXPECT_EQ(g_awakenings, 1 + frame) << "frame " << frame;
        EXPECT_EQ(g.world().scenes().IsLoading(), frame < 3) << "frame " << frame;
    }
}
