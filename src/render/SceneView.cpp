// Gathering a frame's shapes, quads, ribbons, lights and debug overlay from the world.
#include "render/SceneView.h"

#include "host/Camera.h"
#include "host/Light.h"
#include "host/Physics.h"
#include "host/Renderer.h"
#include "host/TrailRenderer.h"
#include "host/World.h"
#include "render/RayRecorder.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

namespace gloam::render {

// Each frame Gather empties the lists, picks the quality profile, reads the camera and then walks
// the world's active objects, turning their components into plain items to draw. The profile comes
// before the objects because GatherObject reads it to decide whether ribbons and effect puffs are
// made at all. One object can yield several shapes, one per box, sphere or capsule collider,
// sharing one material; an object without colliders may yield a quad instead. What hangs in the
// main camera's own hierarchy still gives light and ribbons, but no shapes, quads or labels.
QualityProfile ProfileFor(int level, int levelCount) {
    // The two lowest levels draw no shadows and the lowest few lights; from the middle up
    // the nearest lights cast shadows, more of them and sharper towards the highest, which
    // adds lights and MSAA.
    QualityProfile p;
    // At least 1, so a single level or an empty list does not divide by zero. With six levels, 0
    // to 5 give 0, 0.2, 0.4, 0.6, 0.8 and 1: no shadows for the first two, then one, two, three
    // and four shadow lights.
    const int top = std::max(1, levelCount - 1);
    const float f = std::clamp(static_cast<float>(level) / static_cast<float>(top), 0.0f, 1.0f);
    if (f <= 0.0f) {
        p.maxLights = 2;
        p.msaaSamples = 0;
        p.effects = false;
        p.fog = false;
    } else if (f < 0.3f) {
        p.maxLights = 4;
    } else if (f < 0.5f) {
        p.maxLights = 4;
        p.shadows = true;
        p.shadowLights = 1;
        p.shadowMapSize = 512;
    } else if (f < 1.0f) {
        p.maxLights = 4;
        p.shadows = true;
        p.shadowLights = f < 0.7f ? 2 : 3;
        p.shadowMapSize = 1024;
        p.softShadows = true;
    } else {
        p.maxLights = 8;
        p.msaaSamples = 4;
        p.shadows = true;
        p.shadowLights = 4;
        p.shadowMapSize = 2048;
        p.softShadows = true;
    }
    return p;
}

namespace {

bool HasComponentNamed(const GameObject& obj, const char* typeName) {
    for (auto& c : obj.components())
        if (std::strcmp(c->TypeName(), typeName) == 0) return true;
    return false;
}

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// A small steady variation per object, so neighbouring boxes of one kind stay apart.
float Shade(const std::string& name) {
    // The hash depends on the name alone, so a colour holds from frame to frame. Its last three
    // digits pick a factor from 0.92 to just under 1.08: an empty name leaves the start value,
    // whose 261 gives about 0.962.
    uint32_t h = 2166136261u;
    for (char ch : name)
        h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    return 0.92f + 0.16f * static_cast<float>(h % 1000) / 1000.0f;
}

// A point is scaled along the object's own axes first, then turned, then moved; scaling after the
// turn would shear it.
Mat4 PoseMatrix(const Transform& t) {
    Mat4 m = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    return glm::scale(m, t.lossyScale());
}

} // namespace

// An enabled renderer decides the colour alone, alpha included, and leaves the default gloss.
// Otherwise the tag is tried before the name and the first match wins: a door tagged "Stone" is
// stone, and "AcidFloor" becomes floor, not acid. These chosen colours are opaque.
Material MaterialOf(const GameObject& obj) {
    Material m;
    if (auto* r = obj.GetComponent<Renderer>(); r && r->isActiveAndEnabled()) {
        m.color = Vec4(r->color.r, r->color.g, r->color.b, r->color.a);
        return m;
    }
    const std::string& tag = obj.tag();
    const std::string& name = obj.name();
    Vec3 c(0.62f, 0.58f, 0.52f); // plaster
    if (tag == "Stone") {
        c = Vec3(0.46f, 0.45f, 0.42f);
        m.specular = 0.05f;
    } else if (tag == "Metall") {
        c = Vec3(0.52f, 0.56f, 0.6f);
        m.specular = 0.6f;
        m.shininess = 48;
    } else if (tag == "Enemy" || tag == "Monster") {
        c = Vec3(0.45f, 0.16f, 0.12f);
        m.specular = 0.3f;
    } else if (Contains(name, "Floor") || Contains(name, "Ground")) {
        c = Vec3(0.34f, 0.31f, 0.28f);
        m.specular = 0.08f;
    } else if (Contains(name, "Door") || Contains(name, "Gate") || Contains(name, "Hatch") ||
               Contains(name, "Crate") || Contains(name, "Shelf") || Contains(name, "Barrel")) {
        c = Vec3(0.42f, 0.28f, 0.17f);
        m.specular = 0.1f;
    } else if (Contains(name, "Acid")) {
        c = Vec3(0.3f, 0.6f, 0.2f);
        m.specular = 0.7f;
        m.shininess = 64;
    }
    m.color = Vec4(c * Shade(name), 1);
    return m;
}

void SceneView::GatherCamera(World& world, int width, int height) {
    Camera* cam = Camera::main(world);
    if (!cam)
        for (Camera* c : world.FindAll<Camera>())
            if (c->isActiveAndEnabled()) {
                cam = c;
                break;
            }
    camera = ViewCamera{};
    if (cam) {
        camera.position = cam->transform().position();
        camera.rotation = cam->transform().rotation();
        camera.fieldOfView = cam->fieldOfView;
        camera.nearClip = std::max(0.01f, cam->nearClipPlane);
        // Equal planes would divide by zero in the projection, so far stays at least 1 beyond
        // near.
        camera.farClip = std::max(camera.nearClip + 1, cam->farClipPlane);
        camera.found = true;
    }
    // Camera space looks down -Z with +X right: the rows are right, up and back.
    const Vec3 right = camera.rotation * Vec3(1, 0, 0);
    const Vec3 up = camera.rotation * Vec3(0, 1, 0);
    const Vec3 fwd = camera.rotation * Vec3(0, 0, 1);
    Mat4 v(1);
    for (int i = 0; i < 3; ++i) {
        v[i][0] = right[i];
        v[i][1] = up[i];
        v[i][2] = -fwd[i];
    }
    // Brings the camera to the origin. Unrotated at (0, 1.6, 0), the last column is (0, -1.6, 0),
    // and a point 5 ahead at (0, 1.6, 5) comes out as (0, 0, -5). With forward negated the matrix
    // mirrors, so triangles change their winding on screen.
    v[3][0] = -glm::dot(right, camera.position);
    v[3][1] = -glm::dot(up, camera.position);
    v[3][2] = glm::dot(fwd, camera.position);
    camera.view = v;
    // A window of 0 by 0 gives an aspect of 1 instead of a division by zero.
    const float aspect = static_cast<float>(std::max(1, width)) / std::max(1, height);
    camera.projection = glm::perspective(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)),
                                         aspect, camera.nearClip, camera.farClip);
}

void SceneView::GatherObject(GameObject& obj, const GameObject* viewer, bool debug) {
    Transform& tr = obj.transform();
    const bool own = viewer && &tr.root().gameObject() == viewer;
    bool anyCollider = false;
    Material material;
    bool materialRead = false;
    const bool hasRenderer = obj.GetComponent<Renderer>() != nullptr;
    for (auto& comp : obj.components()) {
        auto* col = dynamic_cast<Collider*>(comp.get());
        if (!col || !col->isActiveAndEnabled()) continue;
        // Set before the kind is known, so a collider with no shape here still keeps its object
        // from being taken for a mark or a puff below.
        anyCollider = true;
        ShapeItem s;
        s.trigger = col->isTrigger;
        s.dynamic = col->attachedRigidbody() && !col->attachedRigidbody()->isKinematic;
        // The centre is an offset in object space, so scale and rotation act on it: (0, 1, 0) on
        // an object scaled by 2 lies 2 from its position.
        Mat4 m = PoseMatrix(tr) * glm::translate(Mat4(1), col->center);
        if (auto* box = dynamic_cast<BoxCollider*>(col)) {
            s.kind = ShapeKind::Box;
            m = glm::scale(m, box->size);
        } else if (auto* sph = dynamic_cast<SphereCollider*>(col)) {
            s.kind = ShapeKind::Sphere;
            m = glm::scale(m, Vec3(sph->radius * 2));
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
            s.kind = ShapeKind::Capsule;
            s.radius = cap->radius;
            // Never shorter than its two round ends: radius 0.5 and height 0.6 become height 1.
            s.height = std::max(cap->height, cap->radius * 2);
            // The mesh stands along Y: -90 degrees about Z lays +Y on +X, 90 about X lays it on
            // +Z, and other values leave it upright.
            if (cap->direction == 0)
                m = glm::rotate(m, glm::radians(-90.0f), Vec3(0, 0, 1));
            else if (cap->direction == 2)
                m = glm::rotate(m, glm::radians(90.0f), Vec3(1, 0, 0));
        } else {
            continue;
        }
        s.model = m;
        // ShadowMaps follows a shape's motion by this address.
        s.id = col;
        if (debug) wireframes.push_back(s);
        // The viewer's own body is not drawn, nor are trigger volumes nobody gave a look.
        if (own || (s.trigger && !hasRenderer)) continue;
        if (!materialRead) {
            material = MaterialOf(obj);
            materialRead = true;
        }
        s.material = material;
        shapes.push_back(s);
    }
    // Lights and ribbons come before the return for own parts, so a lamp the viewer carries still
    // shines.
    for (Light* l : obj.GetComponents<Light>()) {
        if (!l->isActiveAndEnabled() || l->intensity() <= 0) continue;
        LightItem li;
        li.kind = l->type == LightType::Spot          ? LightKind::Spot
                  : l->type == LightType::Directional ? LightKind::Directional
                                                      : LightKind::Point;
        li.position = tr.position();
        li.direction = tr.forward();
        li.color = Vec3(l->color.r, l->color.g, l->color.b);
        li.intensity = l->intensity();
        li.range = l->range;
        li.spotAngle = l->spotAngle;
        li.id = l;
        lights.push_back(li);
    }
    if (quality.effects)
        for (TrailRenderer* t : obj.GetComponents<TrailRenderer>()) {
            if (!t->isActiveAndEnabled() || t->points().size() < 2) continue;
            // Ribbons narrow from the object to the oldest point, in the material's tint.
            RibbonItem r;
            const size_t n = t->points().size();
            for (size_t i = 0; i < n; ++i) {
                r.points.push_back(t->points()[i].position);
                // Runs from 0 at the oldest point to 1 at the newest: three points with startWidth
                // 0.2 and endWidth 0 get widths 0, 0.1 and 0.2.
                const float f = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 1;
                r.widths.push_back(t->endWidth + (t->startWidth - t->endWidth) * f);
            }
            const Color c = t->material().GetColor("_TintColor");
            r.color = Vec4(c.r, c.g, c.b, c.a);
            ribbons.push_back(std::move(r));
        }
    if (own) return;
    // Needs a renderer but no enabled collider. Objects with a trail are left out, as the ribbon
    // is already their look.
    if (!anyCollider && hasRenderer && !obj.GetComponent<TrailRenderer>()) {
        // An impact mark: a small square on the surface it faces.
        auto* r = obj.GetComponent<Renderer>();
        if (r->isActiveAndEnabled()) {
            QuadItem q;
            const Vec3 n = tr.forward();
            // Lifted 0.004 off the surface, so the two do not fight over the same depth.
            q.center = tr.position() + n * 0.004f;
            q.size = 0.09f * std::max(0.01f, tr.lossyScale().x);
            q.model = glm::translate(Mat4(1), q.center) * glm::mat4_cast(tr.rotation()) *
                      glm::scale(Mat4(1), Vec3(q.size));
            q.color = Vec4(r->color.r, r->color.g, r->color.b, r->color.a);
            quads.push_back(q);
        }
    } else if (!anyCollider && quality.effects &&
               (HasComponentNamed(obj, "RemoveAfter") || HasComponentNamed(obj, "Sparks"))) {
        // A short-lived effect: a glowing or dusty puff facing the camera.
        QuadItem q;
        q.billboard = true;
        q.center = tr.position();
        q.size = 0.35f * std::max(0.01f, tr.lossyScale().x);
        const std::string& n = obj.name();
        if (Contains(n, "Spark")) {
            q.color = Vec4(1.0f, 0.62f, 0.22f, 1);
            q.glow = true;
        } else if (Contains(n, "Blood")) {
            q.color = Vec4(0.42f, 0.02f, 0.02f, 0.9f);
        } else {
            q.color = Vec4(0.55f, 0.52f, 0.47f, 0.55f);
        }
        quads.push_back(q);
    }
    if (debug && (anyCollider || hasRenderer)) labels.push_back({tr.position(), obj.name()});
}

void SceneView::Gather(World& world, int width, int height, bool debug, const RayRecorder* rays) {
    shapes.clear();
    quads.clear();
    ribbons.clear();
    lights.clear();
    lines.clear();
    labels.clear();
    wireframes.clear();
    quality =
        ProfileFor(world.app().QualityLevel(), static_cast<int>(world.app().QualityNames().size()));
    GatherCamera(world, width, height);
    ambient = world.environment().ambient;
    fog = world.environment().fog;
    const Camera* cam = Camera::main(world);
    // Taking the topmost object makes the camera's whole hierarchy count as own; null matches no
    // object.
    const GameObject* viewer = cam ? &cam->transform().root().gameObject() : nullptr;
    world.ForEachObject(
        [&](GameObject& obj) {
            if (obj.activeInHierarchy()) GatherObject(obj, viewer, debug);
        },
        false);
    if (debug && rays) {
        const int64_t now = world.time().frameCount;
        for (const RayRecorder::Ray& r : rays->Recent()) {
            // Rays fade with age but never vanish while they are listed: after 60 frames alpha is
            // 0.5, and from 96 frames on it stays at 0.2.
            const float age = std::clamp(static_cast<float>(now - r.frame) / 120.0f, 0.0f, 0.8f);
            const Vec4 c = r.hit ? Vec4(1, 0.2f, 0.2f, 1 - age) : Vec4(1, 0.9f, 0.2f, 1 - age);
            lines.push_back({r.origin, r.end, c});
        }
    }
}

} // namespace gloam::render
