// Shadow maps kept from frame to frame: two lamps with a crate each, and a box moving back and
// forth beside one of them. Once the rest has stood still, only the faces of that lamp's map
// the mover is seen in are drawn again, the other lamp's map not at all, and the picture is
// the one a renderer drawing every map afresh makes.
#include "Session.h"
#include "render/GlContext.h"
#include "render/SceneRenderer.h"
#include "render/SceneView.h"
#include "render/ShotSupport.h"

using namespace gloam;
using namespace gloam::test;

namespace {

json Lamp(const std::string& name, json pos) {
    return {
        {"name", name},
        {"position", pos},
        {"components", json::array({{{"type", "Light"}, {"lightType", "Point"}, {"range", 4}}})}};
}

struct TwoLamps {
    TempDir dir;
    std::unique_ptr<render::HeadlessContext> context;
    Session session;
    render::SceneView view;
    render::SceneRenderer renderer;

    static std::unique_ptr<render::HeadlessContext> Context() {
        std::string error;
        auto c = render::HeadlessContext::Create(error);
        EXPECT_TRUE(c) << error;
        return c;
    }
    TwoLamps() : context(Context()) {
        json camera = gloam::test::Camera({0, 5, -4});
        camera["rotation"] = {45, 0, 0};
        json objects = json::array({camera, Box("Floor", {0, -0.5, 2}, {20, 1, 10}),
                                    Box("CrateA", {-3, 0.5, 2}, {1, 1, 1}),
                                    Box("CrateB", {3, 0.5, 2}, {1, 1, 1}),
                                    Box("Mover", {-3, 0.5, 0.5}, {0.5, 1, 0.5}),
                                    Lamp("LampA", {-4.5, 2, 2}), Lamp("LampB", {4.5, 2, 2})});
        RunOptions o;
        o.gameDir = GameWith(dir, {{"TwoLamps", {{"name", "TwoLamps"}, {"objects", objects}}}});
        o.scene = "TwoLamps";
        o.memoryPrefs = true;
        o.quiet = true;
        EXPECT_TRUE(session.Open(o, "test"));
    }
    // One game frame, the mover placed at `x` when given, and the frame drawn.
    Image Frame(std::optional<float> x) {
        if (x) session.world().Find("/Mover")->transform().SetPosition(Vec3(*x, 0.5f, 0.5f));
        session.Step(1.0 / 60);
        return Draw(renderer);
    }
    Image Draw(render::SceneRenderer& r) {
        view.Gather(session.world(), 320, 180, false, nullptr);
        r.BeginFrame(320, 180, view.quality.msaaSamples);
        r.DrawScene(view, false);
        r.EndScene();
        return Image{r.width(), r.height(), r.ReadPixels()};
    }
};

TEST(ShadowCache, AMoverRedrawsOnlyTheFacesItIsSeenInAndThePictureMatchesAFreshDraw) {
    TwoLamps s;
    ASSERT_TRUE(s.context);
    Image last;
    for (int i = 0; i < 45; ++i)
        last = s.Frame(-3.0f + 0.4f * static_cast<float>(i % 4));
    ASSERT_TRUE(s.view.quality.shadows && s.view.quality.shadowLights >= 2);
    // Each lamp's map is a cube of six faces: the mover is in some of lamp A's only.
    const int drawn = s.renderer.shadows().facesDrawn();
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 6);
    render::SceneRenderer fresh;
    const Image again = s.Draw(fresh);
    EXPECT_GE(fresh.shadows().facesDrawn(), 12);
    EXPECT_EQ(last.rgba, again.rgba) << "kept maps and fresh ones shade the frame alike";
    // The mover's shadow moves with it: the picture changes as it does.
    EXPECT_NE(s.Frame(-1.8f).rgba, last.rgba);
}

TEST(ShadowCache, AStillSceneDrawsNoMapOnceItsCastersHaveStoodStill) {
    TwoLamps s;
    ASSERT_TRUE(s.context);
    for (int i = 0; i < 45; ++i)
        s.Frame(std::nullopt);
    EXPECT_EQ(s.renderer.shadows().facesDrawn(), 0);
    s.renderer.shadows().Invalidate();
    s.Frame(std::nullopt);
    EXPECT_EQ(s.renderer.shadows().facesDrawn(), 12);
}

} // namespace
