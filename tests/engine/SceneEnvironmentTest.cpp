// A scene's ambient light and fog: read from its file as it loads, back to the defaults in a
// scene that gives none, and a wrong value named by file and path.
#include "host/World.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

TEST(SceneEnvironment, EachSceneLoadsItsOwnAmbientAndFogAndOneWithoutGetsTheDefaults) {
    TestGame g;
    g.Write("scenes/Cellar.json", {{"name", "Cellar"},
                                   {"environment", {{"ambient", {0.1, 0.2, 0.3}}, {"fog", 0.08}}},
                                   {"objects", json::array()}});
    // The game starts in Cellar, the first of the two, so Plain is loaded after a scene that has
    // set both values. Anything left over from Cellar would then show.
    g.manifest()["scenes"] = {"Cellar", "Plain"};
    g.Write("scenes/Plain.json", {{"name", "Plain"}, {"objects", json::array()}});
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step();
    EXPECT_FLOAT_EQ(g.world().environment().ambient.y, 0.2f);
    EXPECT_FLOAT_EQ(g.world().environment().fog, 0.08f);
    g.engine().LoadSceneAsync("Plain");
    g.Step();
    // Compared with a freshly made object, so the test holds whatever the defaults are.
    const SceneEnvironment defaults;
    EXPECT_EQ(g.world().environment().ambient, defaults.ambient);
    EXPECT_FLOAT_EQ(g.world().environment().fog, defaults.fog);
}

TEST(SceneEnvironment, AWrongValueIsNamedByFileAndPath) {
    // In order: an ambient with two numbers where three are needed, one with a component of 2, a
    // negative fog, a key that does not exist, and a list in place of the object. The last is
    // reported at the environment itself, the others at the key.
    const struct {
        json environment;
        const char* path;
    } cases[] = {{{{"ambient", {0.1, 0.2}}}, "/environment/ambient"},
                 {{{"ambient", {0.1, 2, 0.1}}}, "/environment/ambient"},
                 {{{"fog", -1}}, "/environment/fog"},
                 {{{"fgo", 0.1}}, "/environment/fgo"},
                 {json::array(), "/environment"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.dump());
        TestGame g;
        g.manifest()["scenes"] = {"Cellar"};
        g.Write("scenes/Cellar.json",
                {{"name", "Cellar"}, {"environment", c.environment}, {"objects", json::array()}});
        EXPECT_FALSE(g.Start());
        bool named = false;
        // File and path must match in the same problem; further problems beside it are allowed.
        for (const auto& p : g.problems().All())
            named = named || (p.file == "scenes/Cellar.json" && p.path == c.path);
        EXPECT_TRUE(named) << g.ProblemText();
    }
}
