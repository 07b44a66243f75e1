// Shadow map passes: depth only, from each shadowed light, drawn again only when the light or
// a caster within its reach has moved.
#include "render/ShadowMaps.h"

#include "render/GlProgram.h"

#include <cmath>
#include <cstring>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace gloam::render {

namespace {

// Keeps depth maps for shadow-casting lights and describes each one to the caller as a
// LightShadow. Render gives a spot or point light one of kSlots maps of its kind, sizes the
// texture through Ensure, then gathers the casters in reach and hashes them together with the
// light. DrawCasters runs only when that hash differs from the map's signature. Owner and
// signature persist between calls, which is how a light finds its map again with its contents
// intact. The constructor, Render, Bind and the destructor all need a current GL context.
const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";

// Depth is written from gl_Position without any help from this stage, and no colour buffer is
// attached, so the body stays empty.
const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// A perspective projection needs a near plane above zero. Render also keeps the far plane at twice
// this or more, so the depth range never collapses.
constexpr float kNear = 0.05f;

// The six faces of a cube map in OpenGL's order, each as the direction it looks and its up.
const Vec3 kFaceDir[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// The Y faces take their up from Z because an up parallel to the view direction gives lookAt no
// usable basis. Both tables are indexed by the offset from GL_TEXTURE_CUBE_MAP_POSITIVE_X, so
// their order must not change.
const Vec3 kFaceUp[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};

// FNV-1a step: xor a byte in, multiply by the prime, let the unsigned product wrap. The result
// depends on the order of the calls. Raw bytes are hashed, so pass only data without padding.
void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
}

// The radius of a sphere around the shape's centre that holds all of it.
float BoundingRadius(const ShapeItem& s) {
    // The longest model column is the largest axis scale: a scale of (2, 1, 3) gives 3.
    const float col = std::max({glm::length(Vec3(s.model[0])), glm::length(Vec3(s.model[1])),
                                glm::length(Vec3(s.model[2]))});
    // Half the diagonal of a unit cube after scaling: sides 2, 1, 2 have the diagonal 3 and so the
    // radius 1.5.
    if (s.kind == ShapeKind::Box)
        return 0.5f * glm::length(Vec3(glm::length(Vec3(s.model[0])), glm::length(Vec3(s.model[1])),
                                       glm::length(Vec3(s.model[2]))));
    if (s.kind == ShapeKind::Sphere) return 0.5f * col;
    return std::max(s.radius, s.height * 0.5f) * col;
}

// A shape around the light itself (a lamp's shade) would put everything in its shadow.
bool Encloses(const ShapeItem& s, Vec3 point) {
    // In the shape's own space the tests ignore its rotation and scale. A box scaled by 2 at the
    // origin, with a light at x = 0.8, is tested at 0.4 and encloses it.
    const Vec3 p = Vec3(glm::inverse(s.model) * Vec4(point, 1));
    if (s.kind == ShapeKind::Box)
        return std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f && std::fabs(p.z) < 0.5f;
    if (s.kind == ShapeKind::Sphere) return glm::length(p) < 0.5f;
    // Other kinds are tested as a cylinder along local Y. The comparisons are strict, so a light
    // exactly on the surface is not enclosed.
    return glm::length(Vec2(p.x, p.z)) < s.radius && std::fabs(p.y) < s.height * 0.5f;
}

} // namespace

ShadowMaps::ShadowMaps() {
    program_ = LinkProgram(kDepthVertex, kDepthFragment);
    modelLoc_ = glGetUniformLocation(program_, "uModel");
    viewProjLoc_ = glGetUniformLocation(program_, "uViewProj");
    glGenFramebuffers(1, &fbo_);
    // Lets filtering reach across cube face edges, which would otherwise show as seams. This is
    // state of the whole context, not of one texture.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

ShadowMaps::~ShadowMaps() {
    // Slots that were never used hold texture 0, which glDeleteTextures ignores.
    for (Map* maps : {spot_, cube_})
        for (int i = 0; i < kSlots; ++i)
            glDeleteTextures(1, &maps[i].texture);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteProgram(program_);
}

// Zero can't equal a computed signature, because Render turns a hash of 0 into 1. Owners stay, so
// lights keep their slots while their maps are redrawn.
void ShadowMaps::Invalidate() {
    for (Map* maps : {spot_, cube_})
        for (int i = 0; i < kSlots; ++i)
            maps[i].signature = 0;
}

void ShadowMaps::Ensure(Map& map, bool cube, int size) {
    if (map.texture && map.size == size) return;
    glDeleteTextures(1, &map.texture);
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &map.texture);
    glBindTexture(target, map.texture);
    if (cube) {
        for (int f = 0; f < 6; ++f)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_DEPTH_COMPONENT24, size, size, 0,
                         GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        // Outside the map nothing is in shadow: the border lies at the far plane.
        const float border[4] = {1, 1, 1, 1};
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    }
    // Linear filtering of a comparison blends the four nearest texels' results.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Neither filter uses mipmaps: only level 0 is allocated, and the default minifying filter
    // would leave the texture incomplete.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // A lookup yields 1 (lit) where the reference depth is no greater than the stored one.
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(target, 0);
    map.size = size;
    // The new storage has undefined contents, so the signature is cleared to force a draw.
    map.signature = 0;
}

// Draws into the attachment and viewport Render has set, with program_ in use. `draw` must leave
// program and framebuffer alone, since the next caster's uniform goes to the current program. The
// clear happens even without casters, which removes the shadow of one that has left.
void ShadowMaps::DrawCasters(const Mat4& viewProj, const std::vector<const ShapeItem*>& casters,
                             const std::function<void(const ShapeItem&)>& draw) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, glm::value_ptr(viewProj));
    for (const ShapeItem* s : casters) {
        glUniformMatrix4fv(modelLoc_, 1, GL_FALSE, glm::value_ptr(s->model));
        draw(*s);
    }
}

// Works in three passes: lights reclaim their old slots, the rest take free ones, then each
// slotted light is set up and drawn if needed. The result runs parallel to `lights`; an entry
// keeps kind None for a directional light or when its kind has no slot left.
std::vector<LightShadow> ShadowMaps::Render(const SceneView& view, const std::vector<int>& lights,
                                            const std::function<void(const ShapeItem&)>& draw) {
    std::vector<LightShadow> out(lights.size());
    const int spotSize = std::clamp(view.quality.shadowMapSize, 16, 4096);
    // A setting of 1024 gives spot maps of 1024 and cube faces of 512; a setting of 8 gives 16 for
    // both.
    const int cubeSize = std::max(16, spotSize / 2);
    // Each light keeps the slot it had last frame, so a flickering neighbour that goes dark
    // and comes back does not make the others' maps move and be drawn again.
    std::vector<int> slots(lights.size(), -1);
    std::vector<uint64_t> keys(lights.size(), 0);
    bool taken[2][kSlots] = {};
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightItem& l = view.lights[static_cast<size_t>(lights[i])];
        if (l.kind == LightKind::Directional) continue;
        uint64_t key = 1469598103934665603ull;
        // Only position and kind identify a light, so a change of range or direction redraws its
        // map without costing it the slot. A light that moves gets a new key and competes for a
        // free slot.
        Mix(key, &l.position, sizeof l.position);
        Mix(key, &l.kind, sizeof l.kind);
        keys[i] = key;
        const int k = l.kind == LightKind::Point;
        for (int s = 0; s < kSlots; ++s)
            if (!taken[k][s] && (k ? cube_ : spot_)[s].owner == key) {
                slots[i] = s;
                taken[k][s] = true;
                break;
            }
    }
    // Must wait until the first pass is complete, or a new light could take the slot of a known
    // one later in the list. With slots 0 and 2 taken, a newcomer gets 1.
    for (size_t i = 0; i < lights.size(); ++i) {
        if (!keys[i] || slots[i] >= 0) continue;
        const int k = view.lights[static_cast<size_t>(lights[i])].kind == LightKind::Point;
        for (int s = 0; s < kSlots && slots[i] < 0; ++s)
            if (!taken[k][s]) {
                slots[i] = s;
                taken[k][s] = true;
            }
    }
    bool bound = false;
    std::vector<const ShapeItem*> casters;
    for (size_t i = 0; i < lights.size(); ++i) {
        if (slots[i] < 0) continue;
        const LightItem& l = view.lights[static_cast<size_t>(lights[i])];
        const bool cube = l.kind == LightKind::Point;
        const int slot = slots[i];
        Map& map = cube ? cube_[slot] : spot_[slot];
        const int size = cube ? cubeSize : spotSize;
        // Has to precede the signature check below, as it may reset the signature.
        Ensure(map, cube, size);
        map.owner = keys[i];

        LightShadow& sh = out[i];
        sh.kind = cube ? LightShadow::Point : LightShadow::Spot;
        sh.slot = slot;
        sh.nearClip = kNear;
        sh.farClip = std::max(kNear * 2, l.range);
        // A spot's map covers its cone with a little to spare for the filter's reach.
        const float fov =
            cube ? 90.0f : std::clamp(l.spotAngle, 1.0f, 170.0f) + 4.0f * 90.0f / size;
        const Mat4 proj = glm::perspective(glm::radians(fov), 1.0f, sh.nearClip, sh.farClip);
        // For a cube face of 512 the fov is 90 degrees, so this is 2 * 1 / 512, about 0.0039.
        sh.texelPerMetre = 2 * std::tan(glm::radians(fov) * 0.5f) / size;
        sh.texelUv = 1.0f / size;
        Mat4 lightView(1);
        if (!cube) {
            // Normalizing a zero vector would put NaN in the matrix, so +Z stands in.
            const Vec3 dir =
                glm::length(l.direction) > 1e-6f ? glm::normalize(l.direction) : Vec3(0, 0, 1);
            const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
            lightView = glm::lookAt(l.position, l.position + dir, up);
            // Halves, then shifts by 0.5, taking -1..1 to 0..1. A point light's matrix stays the
            // identity.
            const Mat4 toUnit =
                glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
            sh.matrix = toUnit * proj * lightView;
        }

        // The casters within the light's reach, and what the map was drawn for.
        casters.clear();
        uint64_t sig = 1469598103934665603ull;
        const float params[9] = {l.position.x,  l.position.y,  l.position.z,
                                 l.direction.x, l.direction.y, l.direction.z,
                                 l.range,       l.spotAngle,   static_cast<float>(size)};
        Mix(sig, params, sizeof params);
        for (const ShapeItem& s : view.shapes) {
            if (s.material.color.w < 0.5f) continue;
            const Vec3 c(s.model[3]);
            // With range 10 and radius 1.5, a shape centred 11 away still counts, as 11 is within
            // 11.5.
            if (glm::length(c - l.position) > l.range + BoundingRadius(s)) continue;
            if (Encloses(s, l.position)) continue;
            casters.push_back(&s);
            // Hashed only after the filters, so movement out of reach causes no redraw, while a
            // shape that enters or leaves changes the signature.
            Mix(sig, glm::value_ptr(s.model), sizeof(float) * 16);
            Mix(sig, &s.radius, sizeof s.radius);
            Mix(sig, &s.height, sizeof s.height);
            Mix(sig, &s.kind, sizeof s.kind);
        }
        if (sig == 0) sig = 1;
        if (map.signature == sig) continue;
        map.signature = sig;

        // The pass state is set at the first map that needs drawing; a frame with nothing to
        // redraw leaves it untouched.
        if (!bound) {
            glUseProgram(program_);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDisable(GL_BLEND);
            // Slope-scaled offset keeps a lit surface from shadowing itself (acne).
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(2.0f, 4.0f);
            bound = true;
        }
        glViewport(0, 0, size, size);
        if (cube) {
            for (int f = 0; f < 6; ++f) {
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                       GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, map.texture, 0);
                const Mat4 faceView = glm::lookAt(l.position, l.position + kFaceDir[f], kFaceUp[f]);
                DrawCasters(proj * faceView, casters, draw);
            }
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.texture,
                                   0);
            DrawCasters(proj * lightView, casters, draw);
        }
    }
    if (bound) {
        // Detaches the last map so that fbo_ holds no reference to a texture Ensure may later
        // delete. Program, viewport, depth test and disabled blending remain as the pass set them.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return out;
}

// With firstUnit 4 the spot maps take units 4 to 7 and the cubes 8 to 11. Unit 0 is made active
// again at the end.
void ShadowMaps::Bind(int firstUnit) const {
    for (int i = 0; i < kSlots; ++i) {
        glActiveTexture(GL_TEXTURE0 + firstUnit + i);
        glBindTexture(GL_TEXTURE_2D, spot_[i].texture);
        glActiveTexture(GL_TEXTURE0 + firstUnit + kSlots + i);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube_[i].texture);
    }
    glActiveTexture(GL_TEXTURE0);
}

} // namespace gloam::render
