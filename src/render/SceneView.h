// What one frame shows, read from the world through the host API: shapes from the colliders
// with their materials, decal and effect quads, trail ribbons, lights, the camera and the
// debug overlay. Gathering needs no OpenGL, so tests and benchmarks run it on its own.
#pragma once

#include "host/Math.h"
#include "host/Object.h"

#include <map>
#include <string>
#include <vector>

namespace gloam {
class World;
class Camera;
} // namespace gloam

namespace gloam::render {

class RayRecorder;

enum class ShapeKind { Box, Sphere, Capsule };

struct Material {
    Vec4 color{0.6f, 0.6f, 0.6f, 1};
    float shininess = 16;
    float specular = 0.15f;
};

struct ShapeItem {
    ShapeKind kind = ShapeKind::Box;
    Mat4 model{1};    // unit shape (box of side 1, sphere of diameter 1) to world
    float radius = 0; // capsules: the mesh is built for this radius and height, along Y
    float height = 0;
    Material material;
    bool trigger = false;
    bool dynamic = false;
    const void* id = nullptr; // the collider: the same shape from frame to frame
};

// A flat square of side 1 in its local XY plane facing +Z (decals), or always facing the
// camera (effects).
struct QuadItem {
    Mat4 model{1};
    Vec3 center{0};
    float size = 0.1f;
    Vec4 color{1};
    bool billboard = false;
    bool glow = false; // drawn unlit and added to what is behind it
};

struct RibbonItem {
    std::vector<Vec3> points; // oldest first
    std::vector<float> widths;
    Vec4 color{1};
};

enum class LightKind { Point, Spot, Directional };

struct LightItem {
    LightKind kind = LightKind::Point;
    Vec3 position{0};
    Vec3 direction{0, 0, 1};
    Vec3 color{1};
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;     // degrees, full cone
    const void* id = nullptr; // the light component
};

struct ViewCamera {
    Vec3 position{0, 1.6f, 0};
    Quat rotation = Identity();
    float fieldOfView = 60;
    float nearClip = 0.1f, farClip = 200;
    Mat4 view{1}, projection{1};
    bool found = false;
};

struct DebugLine {
    Vec3 a{0}, b{0};
    Vec4 color{1};
};

struct DebugLabel {
    Vec3 position{0};
    std::string text;
};

// Per quality level: what is drawn.
struct QualityProfile {
    int maxLights = 4;
    int msaaSamples = 0;
    bool shadows = false;
    int shadowLights = 0;     // the lights nearest the camera that cast shadows
    int shadowMapSize = 0;    // a spot light's map, in texels a side; a point light's faces half
    bool softShadows = false; // a wider filter than the four nearest texels
    bool effects = true;      // effect quads and trail ribbons
    bool fog = true;
};
QualityProfile ProfileFor(int level, int levelCount);

class SceneView {
public:
    // Reads what the frame shows. `debug` adds collider wireframes, triggers, rays and names.
    void Gather(World& world, int width, int height, bool debug, const RayRecorder* rays);

    ViewCamera camera;
    std::vector<ShapeItem> shapes;
    std::vector<QuadItem> quads;
    std::vector<RibbonItem> ribbons;
    std::vector<LightItem> lights;
    std::vector<DebugLine> lines;
    std::vector<DebugLabel> labels;
    std::vector<ShapeItem> wireframes; // debug: every collider, triggers included
    Vec3 ambient{0.035f, 0.035f, 0.045f};
    float fog = 0.035f; // density per metre, where the quality draws fog
    QualityProfile quality;

private:
    void GatherCamera(World& world, int width, int height);
    void GatherObject(GameObject& obj, const GameObject* viewer, bool debug);
};

// The material a scene object shows: its renderer's colour where it has one, else one that
// suits its tag and kind (stone, metal, enemy, door, floor, plaster).
Material MaterialOf(const GameObject& obj);

} // namespace gloam::render
