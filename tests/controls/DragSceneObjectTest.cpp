// Dragging with the pointer, the mouse or a finger: the press picks the object through a ray
// from the main camera, the first drag frame puts its centre under the pointer, and it keeps
// its depth.
#include "controls/ControlComponents.h"
#include "host/Camera.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

bool StartDrag(TestGame& g) {
    g.Scene("Gallery",
            json::array({{{"name", "Eye"},
                          {"tag", "MainCamera"},
                          {"position", {0, 1, 0}},
                          {"components", json::array({{{"type", "Camera"}}})}},
                         {{"name", "Crate"},
                          {"position", {0.5, 1, 6}},
                          {"components", json::array({{{"type", "BoxCollider"}},
                                                      {{"type", "DragSceneObject"}}})}}}));
    return g.Start();
}

void Mouse(TestGame& g, Vec2 p, int down) {
    g.world().input().SetMouse(p);
    if (down >= 0) g.world().input().SetMouseButton(0, down == 1);
}

// The same moves by a finger: 1 begins, 0 ends, -1 moves.
void Finger(TestGame& g, Vec2 p, int down) {
    g.world().input().SetTouch({3,
                                p,
                                {},
                                down == 1   ? TouchPhase::Began
                                : down == 0 ? TouchPhase::Ended
                                            : TouchPhase::Moved});
}

using Pointer = void (*)(TestGame&, Vec2, int);
const std::pair<const char*, Pointer> kPointers[] = {{"mouse", Mouse}, {"finger", Finger}};

} // namespace

TEST(DragSceneObject, TheFirstDragFrameCentresItUnderThePointerAtTheDepthOfTheGrab) {
    for (auto [what, Mouse] : kPointers) {
        SCOPED_TRACE(what);
        TestGame g(RegisterControlComponents);
        ASSERT_TRUE(StartDrag(g)) << g.ProblemText();
        g.Step();
        Camera& cam = *Camera::main(g.world());
        Transform& crate = g.Obj("/Crate").transform();
        const Vec3 centre = cam.WorldToScreenPoint(crate.position());
        // Grab it off centre, then hold still: the first drag frame still moves the centre.
        const Vec2 grab(centre.x + 20, centre.y - 10);
        Mouse(g, grab, 1);
        g.Step();
        EXPECT_EQ(crate.position(), Vec3(0.5, 1, 6)); // the press frame only records
        g.Step();
        Vec3 s = cam.WorldToScreenPoint(crate.position());
        EXPECT_NEAR(s.x, grab.x, 1e-2);
        EXPECT_NEAR(s.y, grab.y, 1e-2);
        EXPECT_NEAR(s.z, 6, 1e-4);
        for (Vec2 p : {Vec2(100, 100), Vec2(1200, 650)}) {
            Mouse(g, p, -1);
            g.Step();
            s = cam.WorldToScreenPoint(crate.position());
            EXPECT_NEAR(s.x, p.x, 1e-2);
            EXPECT_NEAR(s.y, p.y, 1e-2);
            EXPECT_NEAR(s.z, 6, 1e-4); // a plane parallel to the camera's view plane
        }
        // Released: it stays where it was left.
        Mouse(g, {640, 360}, 0);
        g.Step(2);
        EXPECT_NEAR(cam.WorldToScreenPoint(crate.position()).x, 1200, 1e-2);
    }
}

TEST(DragSceneObject, APressBesideTheObjectDragsNothing) {
    for (auto [what, Mouse] : kPointers) {
        SCOPED_TRACE(what);
        TestGame g(RegisterControlComponents);
        ASSERT_TRUE(StartDrag(g)) << g.ProblemText();
        g.Step();
        Mouse(g, {10, 10}, 1);
        g.Step();
        Mouse(g, {700, 300}, -1);
        g.Step(3);
        EXPECT_EQ(g.Obj("/Crate").transform().position(), Vec3(0.5, 1, 6));
    }
}
