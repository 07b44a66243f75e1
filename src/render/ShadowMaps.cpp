// Shadow map passes: depth only, from each shadowed light, face by face, drawn again only
// where the light or a caster within its reach has moved.
#include "render/ShadowMaps.h"

#include "render/GlProgram.h"

#include <cmath>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace gloam::render {

namespace {

// Render keeps a small set of depth textures up to date with as few draws as it can. It first
// settles which shapes count as moving, then gives spot and point lights their slots, then works
// through the faces of each slot's map. A face is described by two hashes, one over the light and
// its still casters, one over its movers; when both equal those stored with the face, nothing is
// drawn. Results come back in the order of the lights passed in, and Bind then hands the textures
// to shaders. Construction, Render, Bind and destruction need a current OpenGL context.
constexpr float kNear = 0.05f;
constexpr uint64_t kFnvBasis = 1469598103934665603ull;

// The six faces of a cube map in OpenGL's order, each as the direction it looks and its up.
const Vec3 kFaceDir[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Cube faces hold their rows from the top down, hence -Y as up for the four side faces. The two
// that look along Y need another axis, since an up parallel to the view direction leaves lookAt
// without a sideways vector.
const Vec3 kFaceUp[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};

// Hashes raw bytes in order and chains through h, so the same casters in another order give
// another result. Pass plain fields or float arrays: padding inside a struct would make equal
// values hash differently.
void Mix(uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
}

// Only what alters depth goes in, so a change of colour draws nothing again. Radius and height are
// needed because a capsule's model matrix does not hold them.
void MixShape(uint64_t& h, const ShapeItem& s) {
    Mix(h, glm::value_ptr(s.model), sizeof(float) * 16);
    Mix(h, &s.radius, sizeof s.radius);
    Mix(h, &s.height, sizeof s.height);
    Mix(h, &s.kind, sizeof s.kind);
}

// A shape around the light itself (a lamp's shade) would put everything in its shadow.
bool Encloses(const ShapeItem& s, Vec3 point) {
    // In the unit shape's space a box spans -0.5 to 0.5. For a box 2 wide, a light 0.6 from the
    // centre lands at 0.3 and is inside, one at 1.2 lands at 0.6 and is not. A capsule is tested
    // as a cylinder of its full height.
    const Vec3 p = Vec3(glm::inverse(s.model) * Vec4(point, 1));
    if (s.kind == ShapeKind::Box)
        return std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f && std::fabs(p.z) < 0.5f;
    if (s.kind == ShapeKind::Sphere) return glm::length(p) < 0.5f;
    return glm::length(Vec2(p.x, p.z)) < s.radius && std::fabs(p.y) < s.height * 0.5f;
}

} // namespace

ShadowMaps::ShadowMaps(Meshes& meshes) : meshes_(meshes) {
    program_ = LinkProgram(DepthProgramSources(CurrentDialect()));
    viewProjLoc_ = glGetUniformLocation(program_, "uViewProj");
    glGenFramebuffers(1, &fbo_);
    // A second framebuffer, because copying depth reads from one while drawing into the other.
    glGenFramebuffers(1, &readFbo_);
    // Depth only: neither framebuffer has a colour buffer to draw into or read.
    const GLenum none = GL_NONE;
    for (unsigned fbo : {fbo_, readFbo_}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (CurrentDialect() == GlslDialect::Desktop) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

ShadowMaps::~ShadowMaps() {
    for (Map* maps : {spot_, cube_})
        for (int i = 0; i < kSlots; ++i) {
            // Slots that were never used hold 0, which OpenGL ignores on deletion.
            glDeleteTextures(1, &maps[i].texture);
            glDeleteTextures(1, &maps[i].stillCopy);
        }
    glDeleteFramebuffers(1, &fbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteProgram(program_);
}

// Textures and slot owners stay; only the hashes go back to 0, which Render never computes for the
// still casters, so no face can match.
void ShadowMaps::Invalidate() {
    for (Map* maps : {spot_, cube_})
        for (int i = 0; i < kSlots; ++i)
            for (Face& f : maps[i].faces)
                f = Face{};
}

unsigned ShadowMaps::MakeTexture(bool cube, int size) {
    unsigned texture = 0;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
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
        // Outside the map nothing is in shadow: the border lies at the far plane. OpenGL ES
        // 3.0 has no border; there the edge texels stretch out (the cone's edge is dark).
        const GLint wrap =
            CurrentDialect() == GlslDialect::Desktop ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
        if (wrap == GL_CLAMP_TO_BORDER) {
            const float border[4] = {1, 1, 1, 1};
            glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
        }
    }
    // Linear filtering of a comparison blends the four nearest texels' results.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(target, 0);
    return texture;
}

// A change of quality can change the size. Both textures then go, and the hashes with them, since
// they describe pictures that no longer exist. The still copy waits until a mover needs it.
void ShadowMaps::Ensure(Map& map, bool cube, int size) {
    if (map.texture && map.size == size) return;
    glDeleteTextures(1, &map.texture);
    glDeleteTextures(1, &map.stillCopy);
    map.stillCopy = 0;
    map.texture = MakeTexture(cube, size);
    map.size = size;
    for (Face& f : map.faces)
        f = Face{};
}

void ShadowMaps::UpdateMotion(const SceneView& view) {
    // A shape counts as moving until it has kept one pose for kStillFrames frames.
    ++frame_;
    // Shapes without an id cannot be followed from frame to frame and so stay moving.
    moving_.assign(view.shapes.size(), true);
    for (size_t i = 0; i < view.shapes.size(); ++i) {
        const ShapeItem& s = view.shapes[i];
        if (!s.id) continue;
        uint64_t pose = kFnvBasis;
        MixShape(pose, s);
        Motion& m = motion_[s.id];
        // A shape new to the map starts at 0, and a changed pose sets it back to 0. With
        // kStillFrames at 30, it turns still on the 30th repeat of its pose.
        m.stillFor = m.seen && m.pose == pose ? m.stillFor + 1 : 0;
        m.pose = pose;
        m.seen = frame_;
        moving_[i] = m.stillFor < kStillFrames;
    }
    // Forgets shapes that were not in this frame's view, so the map does not grow and one that
    // returns has to prove itself still again.
    std::erase_if(motion_, [this](const auto& entry) { return entry.second.seen != frame_; });
}

void ShadowMaps::Attach(unsigned fbo, unsigned texture, bool cube, int face) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                           cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, texture,
                           0);
}

void ShadowMaps::DrawCasters(const Mat4& viewProj, const std::vector<const ShapeItem*>& casters) {
    // Set up once per Render, at the first draw, so a frame in which no face changed skips it.
    // Render reads the flag at the end to know whether there is anything to undo.
    if (!bound_) {
        glUseProgram(program_);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        // Slope-scaled offset keeps a lit surface from shadowing itself (acne).
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 4.0f);
        bound_ = true;
    }
    ++facesDrawn_;
    glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, glm::value_ptr(viewProj));
    // Build fills the instance list that Upload sends, and the runs index into it, so the three
    // steps must keep this order.
    batches_.Build(meshes_, casters, {});
    meshes_.Upload(batches_.instances);
    for (const Batch& b : batches_.runs)
        meshes_.DrawInstanced(*b.mesh, b.first, b.count);
}

std::vector<LightShadow> ShadowMaps::Render(const SceneView& view, const std::vector<int>& lights,
                                            const std::vector<Sphere>& bounds) {
    facesDrawn_ = 0;
    bound_ = false;
    UpdateMotion(view);
    std::vector<LightShadow> out(lights.size());
    // The lower bound also covers profiles without shadows, whose size is 0. A spot size of 1024
    // gives cube faces of 512.
    const int spotSize = std::clamp(view.quality.shadowMapSize, 16, 4096);
    const int cubeSize = std::max(16, spotSize / 2);
    // Each light keeps the slot it had last frame, so a flickering neighbour that goes dark
    // and comes back does not make the others' maps move and be drawn again.
    std::vector<int> slots(lights.size(), -1);
    std::vector<uint64_t> keys(lights.size(), 0);
    // The first index is 0 for spots and 1 for cubes, as each kind has its own slots.
    bool taken[2][kSlots] = {};
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightItem& l = view.lights[static_cast<size_t>(lights[i])];
        if (l.kind == LightKind::Directional) continue;
        uint64_t key = kFnvBasis;
        Mix(key, &l.id, sizeof l.id);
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
    // Only now do newcomers take what is left. In a single pass a new light early in the list
    // could grab the slot of an old one behind it. A fifth light of one kind finds none, keeps -1
    // and is returned with kind None.
    for (size_t i = 0; i < lights.size(); ++i) {
        if (!keys[i] || slots[i] >= 0) continue;
        const int k = view.lights[static_cast<size_t>(lights[i])].kind == LightKind::Point;
        for (int s = 0; s < kSlots && slots[i] < 0; ++s)
            if (!taken[k][s]) {
                slots[i] = s;
                taken[k][s] = true;
            }
    }
    std::vector<size_t> casters; // indices into view.shapes
    std::vector<const ShapeItem*> still, moving;
    for (size_t i = 0; i < lights.size(); ++i) {
        if (slots[i] < 0) continue;
        const LightItem& l = view.lights[static_cast<size_t>(lights[i])];
        const bool cube = l.kind == LightKind::Point;
        const int slot = slots[i];
        Map& map = cube ? cube_[slot] : spot_[slot];
        const int size = cube ? cubeSize : spotSize;
        Ensure(map, cube, size);
        if (map.owner != keys[i])
            for (Face& f : map.faces)
                f = Face{};
        map.owner = keys[i];

        LightShadow& sh = out[i];
        sh.kind = cube ? LightShadow::Point : LightShadow::Spot;
        sh.slot = slot;
        sh.nearClip = kNear;
        // Keeps the depth range from being empty: a light of range 0 gets 0.1.
        sh.farClip = std::max(kNear * 2, l.range);
        // A spot's map covers its cone with a little to spare for the filter's reach.
        const float fov =
            cube ? 90.0f : std::clamp(l.spotAngle, 1.0f, 170.0f) + 4.0f * 90.0f / size;
        // The spare is 360 / size degrees: a 30 degree spot at 1024 texels is drawn with about
        // 30.35. Cube faces take exactly 90, so that six of them close around the light without
        // gaps.
        const Mat4 proj = glm::perspective(glm::radians(fov), 1.0f, sh.nearClip, sh.farClip);
        // At 90 degrees the view is 2 wide at distance 1, so 512 texels give about 0.0039 each.
        sh.texelPerMetre = 2 * std::tan(glm::radians(fov) * 0.5f) / size;
        sh.texelUv = 1.0f / size;
        Mat4 lightView(1);
        if (!cube) {
            const Vec3 dir =
                glm::length(l.direction) > 1e-6f ? glm::normalize(l.direction) : Vec3(0, 0, 1);
            // Within about 8 degrees of vertical, Y lies too close to the direction to serve as
            // up.
            const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
            lightView = glm::lookAt(l.position, l.position + dir, up);
            const Mat4 toUnit =
                glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
            // Clip coordinates of -1 and 1 become 0 and 1, once the shader has divided by w. Point
            // lights leave the matrix as identity.
            sh.matrix = toUnit * proj * lightView;
        }

        // The casters within the light's reach.
        uint64_t params = kFnvBasis;
        // Everything about the light that shapes its depth picture. Colour and intensity are
        // absent, so a light that merely flickers costs no drawing.
        const float p[9] = {l.position.x,  l.position.y,  l.position.z,
                            l.direction.x, l.direction.y, l.direction.z,
                            l.range,       l.spotAngle,   static_cast<float>(size)};
        Mix(params, p, sizeof p);
        casters.clear();
        for (size_t s = 0; s < view.shapes.size(); ++s) {
            const ShapeItem& shape = view.shapes[s];
            // Shapes less than half opaque cast no shadow.
            if (shape.material.color.w < 0.5f || !Reaches(l, shape, bounds[s])) continue;
            if (Encloses(shape, l.position)) continue;
            casters.push_back(s);
        }

        for (int f = 0; f < (cube ? 6 : 1); ++f) {
            const Mat4 faceViewProj =
                cube ? proj * glm::lookAt(l.position, l.position + kFaceDir[f], kFaceUp[f])
                     : proj * lightView;
            const Frustum sees(faceViewProj);
            uint64_t stillSig = params, movingSig = 0;
            still.clear();
            moving.clear();
            for (size_t s : casters) {
                // A cube face lists only the casters it can see, so a mover on one side of a lamp
                // leaves the other faces alone. Spots rely on Reaches.
                if (cube && !sees.Sees(bounds[s])) continue;
                const ShapeItem& shape = view.shapes[s];
                if (moving_[s]) {
                    if (!movingSig) movingSig = params;
                    moving.push_back(&shape);
                    MixShape(movingSig, shape);
                } else {
                    still.push_back(&shape);
                    MixShape(stillSig, shape);
                }
            }
            // 0 is kept for a face that holds nothing yet.
            if (stillSig == 0) stillSig = 1;
            Face& face = map.faces[f];
            // When the last mover leaves or comes to rest, the moving hash falls to 0 and the face
            // is drawn once more without it.
            if (face.still == stillSig && face.moving == movingSig) continue;
            glViewport(0, 0, size, size);
            if (!movingSig) {
                // Still casters alone: straight into the map.
                Attach(fbo_, map.texture, cube, f);
                glClear(GL_DEPTH_BUFFER_BIT);
                DrawCasters(faceViewProj, still);
            } else {
                // The still casters once into the still copy, then each time a mover moves a
                // copy of it with the movers over it.
                if (!map.stillCopy) {
                    // A new copy is empty on all its faces, so none may claim to hold casters.
                    map.stillCopy = MakeTexture(cube, size);
                    for (Face& other : map.faces)
                        other.kept = 0;
                }
                // The copy survives while movers come and go, and is drawn again only when the
                // light or its still casters change.
                if (face.kept != stillSig) {
                    Attach(fbo_, map.stillCopy, cube, f);
                    glClear(GL_DEPTH_BUFFER_BIT);
                    DrawCasters(faceViewProj, still);
                    face.kept = stillSig;
                }
                Attach(readFbo_, map.stillCopy, cube, f);
                Attach(fbo_, map.texture, cube, f);
                // Attach binds its framebuffer for reading and drawing alike, so the two roles are
                // split only after both calls. A depth copy must use GL_NEAREST and matching
                // formats, which MakeTexture gives both textures.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
                glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT,
                                  GL_NEAREST);
                glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
                // No clear here: the copied depth has to remain, so that movers are tested against
                // the still casters.
                DrawCasters(faceViewProj, moving);
            }
            face.still = stillSig;
            face.moving = movingSig;
        }
    }
    // Taking the textures off the framebuffers lets them be sampled without a feedback loop and
    // lets a deleted one really go. Program, depth state and viewport are not restored, so the
    // next pass sets its own.
    if (bound_) {
        for (unsigned fbo : {fbo_, readFbo_}) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
}

void ShadowMaps::Bind(int firstUnit) const {
    for (int i = 0; i < kSlots; ++i) {
        glActiveTexture(GL_TEXTURE0 + firstUnit + i);
        glBindTexture(GL_TEXTURE_2D, spot_[i].texture);
        glActiveTexture(GL_TEXTURE0 + firstUnit + kSlots + i);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube_[i].texture);
    }
    // Back to unit 0, so a later glBindTexture does not replace the last cube map.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace gloam::render
