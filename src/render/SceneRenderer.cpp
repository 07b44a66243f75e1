// The scene's passes: shadow maps, depth pre-pass, lit shapes grouped by the lights that reach
// them, then effects and the debug overlay.
#include "render/SceneRenderer.h"

#include "render/FrameStats.h"
#include "render/GlProgram.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace gloam::render {

namespace {

// Runs a frame from culling to overlay. DrawScene picks the lights, renders their shadow maps,
// packs both into frame_ and lights_, then draws shapes, effects and debug view in that order. Bit
// i of a light mask stands for chosen light i throughout: the mask methods set it, the batches
// group by it, and Arrangement turns it back into lights for the program. SetUpLights must
// therefore run before anything is masked or drawn, with the same view.
constexpr int kShadowUnit = 1; // the first texture unit of the shadow maps

void Mark(FrameStats* stats, const char* pass) {
    if (stats) stats->Mark(pass);
}

} // namespace

// Needs a current OpenGL context, as does the destructor. The shadow maps are handed meshes_,
// which has to be declared before them.
SceneRenderer::SceneRenderer() : lit_(kShadowUnit, ShadowMaps::kSlots), shadows_(meshes_) {
    flatProgram_ = LinkProgram(FlatProgramSources(CurrentDialect()));
    flatViewProj_ = glGetUniformLocation(flatProgram_, "uViewProj");
    depthProgram_ = LinkProgram(DepthProgramSources(CurrentDialect()));
    depthViewProj_ = glGetUniformLocation(depthProgram_, "uViewProj");
    glGenVertexArrays(1, &dynamicVao_);
    glGenBuffers(1, &dynamicVbo_);
    glBindVertexArray(dynamicVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
    // The vertex array remembers this buffer and layout, position at location 0 and colour at 2,
    // so UseFlat only has to refill the buffer.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
}

SceneRenderer::~SceneRenderer() {
    glDeleteVertexArrays(1, &dynamicVao_);
    glDeleteBuffers(1, &dynamicVbo_);
    glDeleteProgram(flatProgram_);
    glDeleteProgram(depthProgram_);
}

// Entry i of chosen, shadows, lights_ and the packed arrays is the same light.
void SceneRenderer::SetUpLights(const SceneView& view, const std::vector<int>& chosen,
                                const std::vector<LightShadow>& shadows) {
    chosen_ = chosen;
    lights_.clear();
    // The stamp has to survive the reset below and keep rising, so that each frame's values differ
    // from the last by stamp.
    const uint64_t stamp = frame_.stamp + 1;
    frame_ = LitFrame{};
    frame_.stamp = stamp;
    frame_.viewProj = view.camera.projection * view.camera.view;
    frame_.camPos = view.camera.position;
    frame_.ambient = view.ambient;
    frame_.fog = view.quality.fog ? view.fog : 0.0f;
    for (size_t i = 0; i < chosen.size() && i < static_cast<size_t>(kMaxLights); ++i) {
        const LightItem& l = view.lights[static_cast<size_t>(chosen[i])];
        // Colours are raised to 2.2 to make them linear before lighting: 0.5 becomes about 0.22.
        const Vec3 c = glm::pow(l.color, Vec3(2.2f)) * l.intensity;
        const float len = glm::length(l.direction);
        const Vec3 dir = len > 1e-6f ? l.direction / len : Vec3(0, 0, 1);
        // The clamp keeps the half angle under 90 degrees, so the cosine stays positive; a 60
        // degree spot gives cos 30, about 0.87.
        const float cosHalf = std::cos(glm::radians(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f));
        for (int k = 0; k < 3; ++k) {
            frame_.lightPos[i * 4 + k] = l.position[k];
            frame_.lightColor[i * 4 + k] = c[k];
            frame_.lightDir[i * 4 + k] = dir[k];
        }
        // The fourth component of each vector carries a scalar: light 2's range sits at index 11,
        // and its cone cosine at the same place in lightDir.
        frame_.lightPos[i * 4 + 3] = l.range;
        frame_.lightDir[i * 4 + 3] = cosHalf;
        const LightShadow& sh = shadows[i];
        frame_.shadowTexel[i * 2] = sh.texelPerMetre;
        frame_.shadowTexel[i * 2 + 1] = sh.texelUv;
        frame_.shadowClip[i * 2] = sh.nearClip;
        frame_.shadowClip[i * 2 + 1] = sh.farClip;
        std::copy_n(glm::value_ptr(sh.matrix), 16, frame_.shadowMatrix + i * 16);
        LitLight ll;
        ll.index = static_cast<int>(i);
        ll.kind = l.kind == LightKind::Point  ? LitLight::Point
                  : l.kind == LightKind::Spot ? LitLight::Spot
                                              : LitLight::Directional;
        ll.shadow = sh.kind == LightShadow::Spot    ? LitLight::SpotMap
                    : sh.kind == LightShadow::Point ? LitLight::CubeMap
                                                    : LitLight::None;
        ll.slot = sh.slot;
        lights_.push_back(ll);
    }
}

// Mask 5 gives lights 0 and 2, in chosen order. One 32-bit mask holds them, so kMaxLights can't
// exceed 32.
std::vector<LitLight> SceneRenderer::Arrangement(uint32_t mask) const {
    std::vector<LitLight> out;
    for (size_t i = 0; i < lights_.size(); ++i)
        if (mask & (1u << i)) out.push_back(lights_[i]);
    return out;
}

// The shape, when given, allows a test against its own form as well as the sphere.
uint32_t SceneRenderer::LightMask(const SceneView& view, const Sphere& bounds,
                                  const ShapeItem* shape) const {
    uint32_t mask = 0;
    for (size_t i = 0; i < lights_.size(); ++i) {
        const LightItem& l = view.lights[static_cast<size_t>(chosen_[i])];
        if (shape ? Reaches(l, *shape, bounds) : Reaches(l, bounds)) mask |= 1u << i;
    }
    return mask;
}

uint32_t SceneRenderer::FaceLightMask(const SceneView& view, const Sphere& bounds,
                                      const BoxFace& face) const {
    // A light lights the face when it stands in front of it and the face's nearest point lies
    // within its range; behind the face (or beyond the range) it adds nothing there.
    uint32_t mask = 0;
    for (size_t i = 0; i < lights_.size(); ++i) {
        const LightItem& l = view.lights[static_cast<size_t>(chosen_[i])];
        if (l.kind == LightKind::Directional) {
            if (glm::dot(-l.direction, face.normal) > 0) mask |= 1u << i;
            continue;
        }
        if (!Reaches(l, bounds) || glm::dot(l.position - face.center, face.normal) <= 0) continue;
        // In the box's own space it is a cube from -0.5 to 0.5, so clamping the light's position
        // finds the closest point per axis, and pinning one axis puts it on this face. A light at
        // (1.2, 0, 3) over the +z face gives (0.5, 0, 0.5), which goes back to the world to be
        // measured against the range.
        const Vec3 local = Vec3(*face.toBox * Vec4(l.position, 1));
        Vec3 onFace = glm::clamp(local, Vec3(-0.5f), Vec3(0.5f));
        onFace[face.axis] = face.side * 0.5f;
        const Vec3 nearest = Vec3(*face.box * Vec4(onFace, 1));
        if (glm::length(nearest - l.position) <= l.range) mask |= 1u << i;
    }
    return mask;
}

void SceneRenderer::DrawShapes(const SceneView& view, const std::vector<Sphere>& bounds,
                               const Frustum& frustum, FrameStats* stats) {
    // What the view sees, grouped by the lights that reach it. Boxes go face by face: a face
    // is lit only by the lights in front of it, so a wall between two rooms is shaded on
    // each side by its own room's lamps.
    static const Vec3 kNormals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (size_t i = 0; i < view.shapes.size(); ++i) {
        if (!frustum.Sees(bounds[i])) continue;
        const ShapeItem& s = view.shapes[i];
        const Material& m = s.material;
        const glm::mat3 basis(s.model);
        // A box flattened to zero on an axis has no inverse, which the face path needs, so it is
        // drawn whole like the other shapes.
        if (s.kind != ShapeKind::Box || std::fabs(glm::determinant(basis)) < 1e-12f) {
            batches_.Add(LightMask(view, bounds[i], &s), meshes_.Of(s),
                         MakeInstance(s.model, m.color, m.specular, m.shininess));
            continue;
        }
        const Mat4 toBox = glm::inverse(s.model);
        const Instance instance = MakeInstance(s.model, m.color, m.specular, m.shininess);
        // The inverse transpose keeps normals perpendicular to their faces when the box is scaled
        // unevenly.
        const glm::mat3 normalBasis = glm::transpose(glm::inverse(basis));
        for (int f = 0; f < 6; ++f) {
            const Vec3 n = kNormals[f];
            const Vec3 u = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
            const Vec3 v = glm::cross(n, u);
            BoxFace face;
            face.center = Vec3(s.model * Vec4(n * 0.5f, 1));
            face.normal = glm::normalize(normalBasis * n);
            // Follows the order of kNormals: face 3 is axis 1, side -1, the one facing down. The
            // meshes from boxFace must keep that order too.
            face.axis = f / 2;
            face.side = f % 2 ? -1.0f : 1.0f;
            face.box = &s.model;
            face.toBox = &toBox;
            // The sphere's radius is half the face's diagonal: a 4 by 3 face gets 2.5.
            const Sphere faceBounds{face.center, 0.5f * std::sqrt(glm::dot(basis * u, basis * u) +
                                                                  glm::dot(basis * v, basis * v))};
            if (!frustum.Sees(faceBounds)) continue;
            // A face that no light reaches is still added with mask 0, as it shows the ambient
            // light and hides what is behind it.
            batches_.Add(FaceLightMask(view, faceBounds, face), meshes_.boxFace(f), instance);
        }
    }
    batches_.Finish();
    meshes_.Upload(batches_.instances);
    // The same instances are drawn twice; the lit pass then passes the depth test only where it
    // matches the nearest surface, which is why DrawScene sets GL_LEQUAL.
    if (depthPrePass) {
        glUseProgram(depthProgram_);
        glUniformMatrix4fv(depthViewProj_, 1, GL_FALSE, glm::value_ptr(frame_.viewProj));
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        for (const Batch& b : batches_.runs)
            meshes_.DrawInstanced(*b.mesh, b.first, b.count);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        Mark(stats, "depth");
    }
    for (const Batch& b : batches_.runs) {
        lit_.Use(Arrangement(b.group), soft_, frame_);
        meshes_.DrawInstanced(*b.mesh, b.first, b.count);
    }
}

void SceneRenderer::DrawScene(const SceneView& view, bool debug, FrameStats* stats) {
    const Frustum frustum(view.camera.projection * view.camera.view);
    std::vector<Sphere> bounds;
    bounds.reserve(view.shapes.size());
    for (const ShapeItem& s : view.shapes)
        bounds.push_back(BoundsOf(s));
    const std::vector<int> chosen =
        ChooseLights(view, frustum, std::clamp(view.quality.maxLights, 0, kMaxLights));
    // One entry per chosen light; those that cast nothing keep the default.
    std::vector<LightShadow> shadows(chosen.size());
    if (view.quality.shadows && view.quality.shadowLights > 0) {
        // The nearest few of the drawn lights cast shadows; their maps are drawn first.
        std::vector<int> casting;
        for (int i : chosen)
            if (static_cast<int>(casting.size()) < view.quality.shadowLights &&
                view.lights[static_cast<size_t>(i)].kind != LightKind::Directional)
                casting.push_back(i);
        const std::vector<LightShadow> found = shadows_.Render(view, casting, bounds);
        // Casting keeps the order of chosen, so one counter matches them up. With chosen 4, 7, 2
        // and 7 directional, casting is 4, 2 and the results land in entries 0 and 2.
        for (size_t i = 0, c = 0; i < chosen.size() && c < casting.size(); ++i)
            if (chosen[i] == casting[c]) shadows[i] = found[c++];
        // Rendering the maps draws into other framebuffers, so the scene's target must be bound
        // again.
        target_.BindForScene();
    }
    Mark(stats, "shadows");
    shadows_.Bind(kShadowUnit);
    SetUpLights(view, chosen, shadows);
    soft_ = view.quality.softShadows;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // The quads turn blending on without choosing a function, so it is set here for them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawShapes(view, bounds, frustum, stats);
    Mark(stats, "lit");
    DrawQuads(view);
    DrawRibbons(view);
    Mark(stats, "effects");
    // The overlay comes last because it ignores depth and would otherwise be painted over.
    if (debug) {
        DrawDebug(view);
        Mark(stats, "debug");
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

} // namespace gloam::render
