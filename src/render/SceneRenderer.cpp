// OpenGL drawing of a gathered frame: one lit program (per-pixel Blinn-Phong over the scene's
// lights, faint hemisphere ambient, distance fog) and one flat program for lines, ribbons
// and glows.
#include "render/SceneRenderer.h"

#include "render/GlProgram.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stdexcept>
#include <string>

namespace gloam::render {

namespace {

// Draws a gathered view into an offscreen target and passes the picture on to the window or to a
// byte array. A frame runs BeginFrame, DrawScene, EndScene and then BlitToWindow or ReadPixels,
// which take the resolved target. DrawScene picks the lights, has their shadow maps drawn, then
// draws solid shapes, decals and blended ribbons. Lit programs, one per arrangement of lights, and
// capsule meshes, one per size, are built on demand and kept until destruction. The OpenGL context
// must be current throughout, from constructor to destructor.
constexpr int kMaxLights = 8;
constexpr int kShadowUnit = 1; // the first texture unit of the shadow maps

// Normals go through the inverse transpose, which keeps them perpendicular to the surface under
// uneven scale. Their length is not kept, so the fragment stage normalises them.
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = mat3(transpose(inverse(uModel))) * aNormal;
    gl_Position = uViewProj * w;
}
)";

// The lit program's fragment stage. Its lights are unrolled into main() where LIGHTS stands,
// one line each, with each shadowed light's map named by a constant: samplers in arrays take
// constant indices only in this GLSL version, and a software renderer runs every branch.
const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
out vec4 fragColor;
uniform vec4 uColor;
uniform float uSpecular;
uniform float uShininess;
uniform vec3 uCamPos;
uniform vec3 uAmbient;
uniform vec4 uLightPos[8];   // xyz, range
uniform vec4 uLightColor[8]; // rgb * intensity, kind (0 point, 1 spot, 2 directional)
uniform vec4 uLightDir[8];   // xyz, cosine of the half cone
uniform float uFog;
// Shadows, per light: a texel's width in metres one metre from the light and in map
// coordinates; the map's near and far planes; for a spot, world to map coordinates.
uniform vec2 uShadowTexel[8];
uniform vec2 uShadowClip[8];
uniform mat4 uShadowMatrix[8];
uniform sampler2DShadow uSpotShadow[4];
uniform samplerCubeShadow uPointShadow[4];

struct Reach {
    vec3 L;     // towards the light
    float att;  // distance and cone falloff
    float dist;
    float diff; // the surface's facing
};

Reach ReachOf(int i, vec3 n) {
    Reach r;
    r.att = 1.0;
    r.dist = 0.0;
    int kind = int(uLightColor[i].w + 0.5);
    if (kind == 2) {
        r.L = -normalize(uLightDir[i].xyz);
    } else {
        vec3 d = uLightPos[i].xyz - vWorld;
        r.dist = length(d);
        r.L = d / max(r.dist, 1e-4);
        float q = r.dist / max(uLightPos[i].w, 1e-3);
        float window = clamp(1.0 - q * q * q * q, 0.0, 1.0);
        r.att = window * window / (1.0 + 25.0 * q * q) * 2.0;
        if (kind == 1) {
            float c = dot(-r.L, normalize(uLightDir[i].xyz));
            float outer = uLightDir[i].w;
            r.att *= smoothstep(outer, mix(outer, 1.0, 0.25), c);
        }
    }
    r.diff = max(dot(n, r.L), 0.0);
    return r;
}

vec3 Shade(int i, Reach r, float lit, vec3 n, vec3 v, vec3 base) {
    if (r.diff <= 0.0 || r.att <= 0.0) return vec3(0.0);
    vec3 h = normalize(r.L + v);
    float highlight = pow(max(dot(n, h), 0.0), uShininess) * uSpecular;
    return (base * r.diff + vec3(highlight)) * uLightColor[i].rgb * r.att * lit;
}

// Looked up a little off the surface, more where the light grazes it, so that a lit face
// does not shadow itself (acne).
vec3 Lifted(int i, Reach r, vec3 n) {
    float grazing = 1.0 - clamp(dot(n, r.L), 0.0, 1.0);
    return vWorld + n * uShadowTexel[i].x * r.dist * (0.8 + 2.0 * grazing);
}

const vec2 kTaps[4] = vec2[4](vec2(-1.5, -0.5), vec2(0.5, -1.5), vec2(1.5, 0.5), vec2(-0.5, 1.5));

// How much of light i a spot map lets through: 1 lit, 0 in shadow.
float SpotShadow(sampler2DShadow map, int i, Reach r, vec3 n) {
    if (r.diff <= 0.0 || r.att <= 0.0) return 1.0;
    vec4 s = uShadowMatrix[i] * vec4(Lifted(i, r, n), 1.0);
    vec3 c = s.xyz / s.w;
#if TAPS > 1
    float lit = 0.0;
    for (int t = 0; t < 4; ++t)
        lit += texture(map, vec3(c.xy + kTaps[t] * uShadowTexel[i].y, c.z));
    return lit * 0.25;
#else
    return texture(map, c);
#endif
}

float PointShadow(samplerCubeShadow map, int i, Reach r, vec3 n) {
    if (r.diff <= 0.0 || r.att <= 0.0) return 1.0;
    vec3 d = Lifted(i, r, n) - uLightPos[i].xyz;
    // A cube face holds the depth of the distance along its own axis.
    vec3 a = abs(d);
    float z = max(a.x, max(a.y, a.z));
    float near = uShadowClip[i].x, far = uShadowClip[i].y;
    float ref = ((far + near) / (far - near) - 2.0 * far * near / ((far - near) * z)) * 0.5 + 0.5;
#if TAPS > 1
    vec3 side = normalize(cross(d, a.y < 0.9 * length(d) ? vec3(0, 1, 0) : vec3(1, 0, 0)));
    vec3 other = normalize(cross(d, side));
    float step = uShadowTexel[i].x * z;
    float lit = 0.0;
    for (int t = 0; t < 4; ++t)
        lit += texture(map, vec4(d + (side * kTaps[t].x + other * kTaps[t].y) * step, ref));
    return lit * 0.25;
#else
    return texture(map, vec4(d, ref));
#endif
}

void main() {
    vec3 n = normalize(vNormal);
    vec3 base = pow(uColor.rgb, vec3(2.2));
    vec3 toEye = uCamPos - vWorld;
    float eyeDist = length(toEye);
    vec3 v = toEye / max(eyeDist, 1e-4);
    vec3 light = uAmbient * base * (0.7 + 0.3 * n.y);
    Reach r;
LIGHTS
    float fog = uFog > 0.0 ? exp(-eyeDist * uFog) : 1.0;
    vec3 c = light * fog;
    fragColor = vec4(pow(c, vec3(1.0 / 2.2)), uColor.a);
}
)";

// Positions arrive in world space already, so there is no model matrix. Colour sits at location 2
// because location 1 means a normal in the lit layout.
const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The colour goes out as given, without light, fog or gamma; blending alone decides how it mixes
// with the picture.
const char* kFlatFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// A uniform that the linker dropped as unused gives -1, which glUniform calls ignore. That lets a
// program without lights be fed the same uniforms as the others.
int Loc(unsigned program, const char* name) {
    return glGetUniformLocation(program, name);
}

// Six floats per vertex, position then normal. Upload's attribute pointers and the division by 6
// in BoxGeometry depend on this layout.
void Vertex(std::vector<float>& v, Vec3 p, Vec3 n) {
    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// A cube of side one about the origin. Corners aren't shared between faces, so each face keeps its
// flat normal: 24 vertices and 36 indices.
void BoxGeometry(std::vector<float>& v, std::vector<uint32_t>& idx) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // Needs an axis that isn't parallel to n, or the cross product would be zero; the two Y
        // faces therefore take X.
        const Vec3 a = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 b = glm::cross(n, a);
        // The index of this face's first vertex: at the second face 24 floats are stored, so it is
        // 4.
        const auto base = static_cast<uint32_t>(v.size() / 6);
        for (int i = 0; i < 4; ++i) {
            // Corners 0 to 3 go round the square as (-,-), (+,-), (+,+), (-,+), so the two
            // triangles meet along the diagonal from 0 to 2.
            const float s = (i == 0 || i == 3) ? -0.5f : 0.5f;
            const float t = (i < 2) ? -0.5f : 0.5f;
            Vertex(v, n * 0.5f + a * s + b * t, n);
        }
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

// A sphere of radius `r` whose two halves are pulled `stretch` apart along Y, joined by a
// cylinder: a capsule when stretch > 0, a plain sphere otherwise.
void RoundGeometry(std::vector<float>& v, std::vector<uint32_t>& idx, float r, float stretch,
                   int slices, int stacks) {
    std::vector<std::pair<float, float>> rings; // polar angle, shift along Y
    for (int i = 0; i <= stacks; ++i) {
        const float phi = glm::pi<float>() * static_cast<float>(i) / stacks;
        // A stretched shape lists its equator twice, once per half, and the band between the
        // copies becomes the cylinder. This takes an even number of stacks: with 16 it happens at
        // i = 8 and gives 18 rings instead of 17.
        if (2 * i == stacks && stretch > 0) {
            rings.emplace_back(phi, stretch * 0.5f);
            rings.emplace_back(phi, -stretch * 0.5f);
        } else {
            rings.emplace_back(phi, (2 * i < stacks ? 0.5f : -0.5f) * stretch);
        }
    }
    for (auto [phi, shift] : rings) {
        const float y = std::cos(phi), ring = std::sin(phi);
        // The last vertex repeats the first one's place, so a ring holds slices + 1 vertices. The
        // index arithmetic below counts on that.
        for (int j = 0; j <= slices; ++j) {
            const float th = glm::two_pi<float>() * static_cast<float>(j) / slices;
            // The normal ignores the shift: it points away from the centre of its own half, and
            // straight outwards along the cylinder.
            const Vec3 n(ring * std::cos(th), y, ring * std::sin(th));
            Vertex(v, n * r + Vec3(0, shift, 0), n);
        }
    }
    // Joins each ring to the next with two triangles per slice. b lies one whole ring after a:
    // with 32 slices, vertex 0 pairs with vertex 33.
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int j = 0; j < slices; ++j) {
            const auto a = static_cast<uint32_t>(i * (slices + 1) + j);
            const auto b = static_cast<uint32_t>(a + slices + 1);
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

} // namespace

// Builds what doesn't depend on the view: the flat program, the fixed meshes and the streaming
// buffer. Lit programs wait for UseLit, which knows the lights.
SceneRenderer::SceneRenderer() {
    flatProgram_ = LinkProgram(kFlatVertex, kFlatFragment);
    std::vector<float> v;
    std::vector<uint32_t> i;
    BoxGeometry(v, i);
    box_ = Upload(v, i);
    // Emptied before reuse, or the next mesh would carry the box's vertices and indices as well.
    v.clear();
    i.clear();
    // A radius of 0.5 gives a diameter of one, so a model matrix scales the sphere just as it
    // scales the unit box.
    RoundGeometry(v, i, 0.5f, 0, 32, 16);
    sphere_ = Upload(v, i);
    v.clear();
    i.clear();
    for (int k = 0; k < 4; ++k)
        Vertex(v, Vec3((k == 1 || k == 2) ? 0.5f : -0.5f, k < 2 ? -0.5f : 0.5f, 0), Vec3(0, 0, 1));
    i = {0, 1, 2, 0, 2, 3};
    quad_ = Upload(v, i);
    // The layout is set once here, while UseFlat supplies the data for each draw. A vertex has
    // seven floats, the position and then RGBA from byte 12 on.
    glGenVertexArrays(1, &dynamicVao_);
    glGenBuffers(1, &dynamicVbo_);
    glBindVertexArray(dynamicVao_);
    // The attribute pointers record the buffer bound at the time of the call, so this has to come
    // first. Later uploads refill the same buffer and the layout stays valid.
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
}

// Deletes OpenGL objects by name, so the context that made them must still be current.
SceneRenderer::~SceneRenderer() {
    auto free = [](Mesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    };
    free(box_);
    free(sphere_);
    free(quad_);
    for (auto& [k, m] : capsules_)
        free(m);
    glDeleteVertexArrays(1, &dynamicVao_);
    glDeleteBuffers(1, &dynamicVbo_);
    FreeTarget(resolved_);
    FreeTarget(multisampled_);
    for (auto& [key, program] : litPrograms_)
        glDeleteProgram(program);
    glDeleteProgram(flatProgram_);
}

// The caller owns the returned handles. The data is copied by glBufferData, so both vectors may be
// cleared and reused straight after.
SceneRenderer::Mesh SceneRenderer::Upload(const std::vector<float>& vertices,
                                          const std::vector<uint32_t>& indices) {
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    // The vertex array remembers this binding, so it is made while that array is bound. DrawMesh
    // then needs to bind nothing but the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4),
                 indices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
    m.count = static_cast<int>(indices.size());
    return m;
}

// The size is baked into the vertices, because scaling one capsule to another shape would flatten
// its round ends. A mesh keeps the exact size of its first request: 0.3 and 0.3001 both round to
// 300 and share it.
const SceneRenderer::Mesh& SceneRenderer::CapsuleMesh(float radius, float height) {
    // Capsules of one size share a mesh; sizes are kept to the millimetre.
    const std::pair<int, int> key(static_cast<int>(std::lround(radius * 1000)),
                                  static_cast<int>(std::lround(height * 1000)));
    auto it = capsules_.find(key);
    if (it != capsules_.end()) return it->second;
    std::vector<float> v;
    std::vector<uint32_t> i;
    // The height includes both caps, so 1.8 with a radius of 0.3 leaves 1.2 for the cylinder. A
    // height below the diameter gives a plain sphere.
    RoundGeometry(v, i, radius, std::max(0.0f, height - 2 * radius), 24, 16);
    return capsules_.emplace(key, Upload(v, i)).first->second;
}

// Takes its size from width_ and height_, which must be set before. It overwrites the handles in
// t, so an older target has to be freed first, and it leaves the new framebuffer bound. Throws
// when the driver finds the framebuffer incomplete.
void SceneRenderer::MakeTarget(Target& t, int samples) {
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    // Zero samples means ordinary storage. Both kinds share formats and size, so EndScene can
    // resolve one into the other pixel for pixel.
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width_,
                                         height_);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("the frame's framebuffer is incomplete");
}

// The reset clears the handles, so a second call does nothing and BeginFrame can see that the
// target has to be made again.
void SceneRenderer::FreeTarget(Target& t) {
    if (!t.fbo) return;
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteRenderbuffers(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
    t = Target{};
}

// Rebuilds the targets only when the size or the number of samples has changed, then binds and
// clears the one the scene is drawn into.
void SceneRenderer::BeginFrame(int width, int height, int msaaSamples) {
    // A framebuffer without pixels would be incomplete, so a width or height of 0 becomes 1.
    width = std::clamp(width, 1, 8192);
    height = std::clamp(height, 1, 8192);
    if (msaaSamples > 0) {
        int maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // OpenGL rejects more samples than the driver's limit: 8 asked of a limit of 4 becomes 4.
        msaaSamples = std::min(msaaSamples, maxSamples);
    }
    // A new size drops both targets but remakes only the resolved one; the test after it notices
    // that the multisampled one is gone.
    if (width != width_ || height != height_ || !resolved_.fbo) {
        FreeTarget(resolved_);
        FreeTarget(multisampled_);
        width_ = width;
        height_ = height;
        MakeTarget(resolved_, 0);
    }
    if (msaaSamples != samples_ || (msaaSamples > 0 && !multisampled_.fbo)) {
        FreeTarget(multisampled_);
        samples_ = msaaSamples;
        if (samples_ > 0) MakeTarget(multisampled_, samples_);
    }
    // Without multisampling the scene goes straight into the resolved target, and EndScene has
    // nothing to copy.
    glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 0 ? multisampled_.fbo : resolved_.fbo);
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Leaves the right program in use, with camera, ambient light and fog set. It must run before
// SetLights, DrawShapes and DrawQuads, which write their uniforms to litProgram_. An empty list of
// lights gives a program with ambient light alone.
void SceneRenderer::UseLit(const SceneView& view, const std::vector<LightShadow>& lights,
                           bool soft) {
    // One program per arrangement of lights: a letter per light (n unshadowed, s spot map,
    // p cube) with its map's slot, and the filter's taps.
    std::string key = soft ? "4:" : "1:";
    // Soft shadows with a spot map in slot 0, a cube in slot 1 and an unshadowed light give the
    // key 4:s0p1n.
    for (const LightShadow& l : lights)
        key += l.kind == LightShadow::Spot    ? "s" + std::to_string(l.slot)
               : l.kind == LightShadow::Point ? "p" + std::to_string(l.slot)
                                              : std::string("n");
    auto it = litPrograms_.find(key);
    if (it == litPrograms_.end()) {
        std::string body;
        // Line i of the generated code reads entry i of the uniform arrays, so SetLights must fill
        // them in this same order.
        for (size_t i = 0; i < lights.size(); ++i) {
            const std::string n = std::to_string(i),
                              slot = "[" + std::to_string(lights[i].slot) + "]";
            const std::string lit = lights[i].kind == LightShadow::Spot
                                        ? "SpotShadow(uSpotShadow" + slot + ", " + n + ", r, n)"
                                    : lights[i].kind == LightShadow::Point
                                        ? "PointShadow(uPointShadow" + slot + ", " + n + ", r, n)"
                                        : std::string("1.0");
            body += "    r = ReachOf(" + n + ", n);\n    light += Shade(" + n + ", r, " + lit +
                    ", n, v, base);\n";
        }
        std::string fragment = kLitFragment;
        // The seven characters replaced are the placeholder and its newline; each generated line
        // brings its own newline.
        fragment.replace(fragment.find("LIGHTS\n"), 7, body);
        // The version directive has to stay first, so the define goes in right after that line.
        // key[0] is 4 or 1, the same digit that tells the cached programs apart.
        fragment.insert(fragment.find('\n') + 1, std::string("#define TAPS ") + key[0] + "\n");
        const unsigned program = LinkProgram(kLitVertex, fragment.c_str());
        // Each shadow sampler has a unit of its own: samplers of two kinds may not share one.
        glUseProgram(program);
        // A program keeps its sampler units, so setting them once after linking is enough. With
        // four slots, spot maps take units 1 to 4 and cubes 5 to 8.
        for (int i = 0; i < ShadowMaps::kSlots; ++i) {
            const std::string k = "[" + std::to_string(i) + "]";
            glUniform1i(Loc(program, ("uSpotShadow" + k).c_str()), kShadowUnit + i);
            glUniform1i(Loc(program, ("uPointShadow" + k).c_str()),
                        kShadowUnit + ShadowMaps::kSlots + i);
        }
        it = litPrograms_.emplace(key, program).first;
    }
    litProgram_ = it->second;
    glUseProgram(litProgram_);
    const Mat4 vp = view.camera.projection * view.camera.view;
    glUniformMatrix4fv(Loc(litProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
    glUniform3fv(Loc(litProgram_, "uCamPos"), 1, glm::value_ptr(view.camera.position));
    glUniform3fv(Loc(litProgram_, "uAmbient"), 1, glm::value_ptr(view.ambient));
    // The shader takes zero as no fog. At 0.035 about 70% of the light is left at a distance of
    // 10.
    glUniform1f(Loc(litProgram_, "uFog"), view.quality.fog ? 0.035f : 0.0f);
}

// Returns indices into view.lights, strongest first; their order fixes each light's place in the
// shader's arrays.
std::vector<int> SceneRenderer::ChooseLights(const SceneView& view) const {
    // The quality's number of lights, those that light most around the camera first:
    // directional lights, then by intensity over distance measured in each light's range.
    std::vector<std::pair<float, int>> scored;
    for (size_t i = 0; i < view.lights.size(); ++i) {
        const LightItem& l = view.lights[i];
        float score = 1e9f;
        if (l.kind != LightKind::Directional) {
            // Distance counted in ranges: an intensity of 2 scores 2 at the light itself, 1 at its
            // range and 0.4 at twice that. The floor on the range prevents a division by zero.
            const float q =
                glm::length(l.position - view.camera.position) / std::max(l.range, 0.01f);
            score = l.intensity / (1 + q * q);
        }
        // Negated so that an ascending sort puts the strongest first. The sort is stable, so
        // lights with equal scores stay in the view's order.
        scored.emplace_back(-score, static_cast<int>(i));
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The shader's arrays hold kMaxLights entries, so a higher setting is cut to that and a
    // negative one counts as none.
    const size_t n = static_cast<size_t>(std::clamp(view.quality.maxLights, 0, kMaxLights));
    std::vector<int> out;
    for (size_t i = 0; i < scored.size() && i < n; ++i)
        out.push_back(scored[i].second);
    return out;
}

// Needs one shadow entry per chosen light, in the same order, and the program from UseLit in use.
// Whole arrays are sent; entries past the chosen lights stay zero, and the program has no line
// that reads them.
void SceneRenderer::SetLights(const SceneView& view, const std::vector<int>& chosen,
                              const std::vector<LightShadow>& shadows) {
    float pos[kMaxLights * 4] = {}, col[kMaxLights * 4] = {}, dir[kMaxLights * 4] = {};
    float texel[kMaxLights * 2] = {}, clip[kMaxLights * 2] = {}, matrices[kMaxLights * 16] = {};
    for (size_t i = 0; i < chosen.size() && i < static_cast<size_t>(kMaxLights); ++i) {
        const LightItem& l = view.lights[static_cast<size_t>(chosen[i])];
        // Taken from display gamma to linear, as the shader does with the surface colour, so that
        // lights add up properly before the shader converts the sum back.
        const Vec3 c = glm::pow(l.color, Vec3(2.2f)) * l.intensity;
        // These numbers must agree with the kinds that ReachOf tests; it rounds the float back to
        // an integer.
        const float kind = l.kind == LightKind::Point  ? 0.0f
                           : l.kind == LightKind::Spot ? 1.0f
                                                       : 2.0f;
        // The shader compares cosines of the half cone, so a spot angle of 90 degrees is sent as
        // the cosine of 45, about 0.71.
        const float cosHalf = std::cos(glm::radians(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f));
        for (int k = 0; k < 3; ++k) {
            pos[i * 4 + k] = l.position[k];
            col[i * 4 + k] = c[k];
            dir[i * 4 + k] = l.direction[k];
        }
        pos[i * 4 + 3] = l.range;
        col[i * 4 + 3] = kind;
        dir[i * 4 + 3] = cosHalf;
        const LightShadow& sh = shadows[i];
        texel[i * 2] = sh.texelPerMetre;
        texel[i * 2 + 1] = sh.texelUv;
        clip[i * 2] = sh.nearClip;
        clip[i * 2 + 1] = sh.farClip;
        std::copy_n(glm::value_ptr(sh.matrix), 16, matrices + i * 16);
    }
    glUniform4fv(Loc(litProgram_, "uLightPos"), kMaxLights, pos);
    glUniform4fv(Loc(litProgram_, "uLightColor"), kMaxLights, col);
    glUniform4fv(Loc(litProgram_, "uLightDir"), kMaxLights, dir);
    glUniform2fv(Loc(litProgram_, "uShadowTexel"), kMaxLights, texel);
    glUniform2fv(Loc(litProgram_, "uShadowClip"), kMaxLights, clip);
    glUniformMatrix4fv(Loc(litProgram_, "uShadowMatrix"), kMaxLights, GL_FALSE, matrices);
}

void SceneRenderer::DrawShapes(const SceneView& view, const std::vector<ShapeItem>& items,
                               bool wire) {
    for (const ShapeItem& s : items) {
        glUniformMatrix4fv(Loc(litProgram_, "uModel"), 1, GL_FALSE, glm::value_ptr(s.model));
        Vec4 color = s.material.color;
        // Wireframes show what a shape is, not its material: a trigger is green even when it is
        // dynamic, other dynamic shapes are blue and the rest light grey.
        if (wire)
            color = s.trigger   ? Vec4(0.3f, 1.0f, 0.4f, 1)
                    : s.dynamic ? Vec4(0.3f, 0.8f, 1, 1)
                                : Vec4(0.9f, 0.9f, 0.9f, 1);
        glUniform4fv(Loc(litProgram_, "uColor"), 1, glm::value_ptr(color));
        glUniform1f(Loc(litProgram_, "uSpecular"), s.material.specular);
        glUniform1f(Loc(litProgram_, "uShininess"), s.material.shininess);
        DrawMesh(s);
    }
    (void)view;
}

// Sets neither program nor uniforms, because the shadow maps draw the same geometry through the
// callback in DrawScene.
void SceneRenderer::DrawMesh(const ShapeItem& s) {
    const Mesh& m = s.kind == ShapeKind::Box      ? box_
                    : s.kind == ShapeKind::Sphere ? sphere_
                                                  : CapsuleMesh(s.radius, s.height);
    glBindVertexArray(m.vao);
    glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
}

void SceneRenderer::DrawQuads(const SceneView& view) {
    // Decals are lit like the surface they sit on; effects face the camera.
    const Vec3 right = view.camera.rotation * Vec3(1, 0, 0);
    const Vec3 up = view.camera.rotation * Vec3(0, 1, 0);
    const Vec3 back = view.camera.rotation * Vec3(0, 0, -1);
    glEnable(GL_BLEND);
    // A decal lies in the plane of its surface, so it is drawn slightly nearer to keep the two
    // from flickering. Depth isn't written, so overlapping quads don't cut each other out.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -1);
    glDepthMask(GL_FALSE);
    glUniform1f(Loc(litProgram_, "uSpecular"), 0.05f);
    glUniform1f(Loc(litProgram_, "uShininess"), 8);
    glBindVertexArray(quad_.vao);
    for (const QuadItem& q : view.quads) {
        // Glows are left to DrawRibbons, which adds them with the flat program.
        if (q.glow) continue;
        Mat4 m = q.model;
        // The columns are the camera's right and up, scaled by the size, then the direction back
        // along its view as the quad's normal, then the centre. The item's own model is not used.
        if (q.billboard) {
            m = Mat4(1);
            m[0] = Vec4(right * q.size, 0);
            m[1] = Vec4(up * q.size, 0);
            m[2] = Vec4(back, 0);
            m[3] = Vec4(q.center, 1);
        }
        glUniformMatrix4fv(Loc(litProgram_, "uModel"), 1, GL_FALSE, glm::value_ptr(m));
        glUniform4fv(Loc(litProgram_, "uColor"), 1, glm::value_ptr(q.color));
        glDrawElements(GL_TRIANGLES, quad_.count, GL_UNSIGNED_INT, nullptr);
    }
    // Blending stays on for the ribbons that follow; DrawScene switches it off at its end.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
}

// Leaves the flat program in use, so lit drawing afterwards has to start with UseLit again.
void SceneRenderer::UseFlat(const SceneView& view, const std::vector<float>& vertices) {
    // Position and colour per vertex, uploaded for this draw only.
    glUseProgram(flatProgram_);
    const Mat4 vp = view.camera.projection * view.camera.view;
    glUniformMatrix4fv(Loc(flatProgram_, "uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
    glBindVertexArray(dynamicVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
    // New storage on each call lets a draw still under way finish with the old data instead of
    // waiting for it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STREAM_DRAW);
}

void SceneRenderer::DrawRibbons(const SceneView& view) {
    // Ribbons and glows are built on the CPU each frame in world space, facing the camera.
    std::vector<float> v;
    auto push = [&v](Vec3 p, Vec4 c) { v.insert(v.end(), {p.x, p.y, p.z, c.x, c.y, c.z, c.w}); };
    const Vec3 eye = view.camera.position;
    std::vector<std::pair<size_t, size_t>> strips;
    for (const RibbonItem& r : view.ribbons) {
        // Counted in vertices of seven floats, which is what glDrawArrays takes.
        const size_t start = v.size() / 7;
        for (size_t i = 0; i < r.points.size(); ++i) {
            const Vec3 p = r.points[i];
            // Runs from the previous point to the next, so neighbouring segments share the same
            // edge at a joint. At the ends the missing neighbour is replaced by the point itself.
            const Vec3 along =
                r.points[std::min(i + 1, r.points.size() - 1)] - r.points[i > 0 ? i - 1 : 0];
            Vec3 side = glm::cross(along, eye - p);
            const float len = glm::length(side);
            // A lone point, or a ribbon seen end-on, gives no sideways direction, so world up is
            // used instead of dividing by zero.
            side = len > 1e-6f ? side / len : Vec3(0, 1, 0);
            // Alpha grows towards the last point: four points get 0.25, 0.5, 0.75 and 1 of the
            // ribbon's own alpha.
            const float t = static_cast<float>(i + 1) / static_cast<float>(r.points.size());
            const Vec4 c(r.color.x, r.color.y, r.color.z, r.color.w * t);
            // Left and right edges alternate, as a triangle strip needs. widths must hold an entry
            // for each point.
            push(p + side * r.widths[i] * 0.5f, c);
            push(p - side * r.widths[i] * 0.5f, c);
        }
        // Each ribbon is drawn as its own strip; a shared one would join the end of one ribbon to
        // the start of the next.
        strips.emplace_back(start, v.size() / 7 - start);
    }
    const Vec3 right = view.camera.rotation * Vec3(1, 0, 0);
    const Vec3 up = view.camera.rotation * Vec3(0, 1, 0);
    const size_t glowStart = v.size() / 7;
    for (const QuadItem& q : view.quads) {
        if (!q.glow) continue;
        const Vec3 a = right * q.size * 0.5f, b = up * q.size * 0.5f;
        // Two full triangles with repeated corners, since the flat draws use no index buffer.
        const Vec3 c[6] = {q.center - a - b, q.center + a - b, q.center + a + b,
                           q.center - a - b, q.center + a + b, q.center - a + b};
        for (const Vec3& p : c)
            push(p, q.color);
    }
    const size_t glowCount = v.size() / 7 - glowStart;
    if (v.empty()) return;
    UseFlat(view, v);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto [first, count] : strips)
        glDrawArrays(GL_TRIANGLE_STRIP, static_cast<int>(first), static_cast<int>(count));
    // Glows add to what lies behind them, so overlapping ones grow brighter and need no sorting.
    // Ordinary blending is restored after them.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (glowCount)
        glDrawArrays(GL_TRIANGLES, static_cast<int>(glowStart), static_cast<int>(glowCount));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
}

void SceneRenderer::DrawLines(const SceneView& view) {
    if (view.lines.empty()) return;
    std::vector<float> v;
    for (const DebugLine& l : view.lines)
        for (const Vec3& p : {l.a, l.b})
            v.insert(v.end(), {p.x, p.y, p.z, l.color.x, l.color.y, l.color.z, l.color.w});
    UseFlat(view, v);
    // Lines show through walls this way; the test is switched back on for later drawing.
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, static_cast<int>(v.size() / 7));
    glEnable(GL_DEPTH_TEST);
}

void SceneRenderer::DrawScene(const SceneView& view, bool debug) {
    const std::vector<int> chosen = ChooseLights(view);
    // Entry i here, entry i of chosen and light i in the shader are the same light, so the lists
    // must keep one order.
    std::vector<LightShadow> shadows(chosen.size());
    if (view.quality.shadows && view.quality.shadowLights > 0) {
        // The nearest few of the drawn lights cast shadows; their maps are drawn first.
        std::vector<int> casting;
        // Keeps the order of chosen, which the matching below relies on. Directional lights are
        // passed over without using up a place.
        for (int i : chosen)
            if (static_cast<int>(casting.size()) < view.quality.shadowLights &&
                view.lights[static_cast<size_t>(i)].kind != LightKind::Directional)
                casting.push_back(i);
        const std::vector<LightShadow> found =
            shadows_.Render(view, casting, [this](const ShapeItem& s) { DrawMesh(s); });
        // Walks both lists together and leaves lights without a map at the default entry. With
        // chosen 4, 2, 7 and casting 4, 7, the results go to entries 0 and 2.
        for (size_t i = 0, c = 0; i < chosen.size() && c < casting.size(); ++i)
            if (chosen[i] == casting[c]) shadows[i] = found[c++];
        // Drawing the shadow maps changes the framebuffer and the viewport, so those of the frame
        // are put back.
        glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 0 ? multisampled_.fbo : resolved_.fbo);
        glViewport(0, 0, width_, height_);
    }
    shadows_.Bind(kShadowUnit);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    UseLit(view, shadows, view.quality.softShadows);
    SetLights(view, chosen, shadows);
    // Solid shapes come first, since they write the depth that decals, ribbons and glows are
    // tested against without writing their own.
    DrawShapes(view, view.shapes, false);
    DrawQuads(view);
    DrawRibbons(view);
    if (debug) {
        // Wireframes show unlit at full strength: no lights, bright ambient.
        UseLit(view, {}, false);
        // UseLit has just set the view's own ambient light and fog, so the debug values have to
        // follow it.
        const Vec3 bright(2.5f);
        glUniform3fv(Loc(litProgram_, "uAmbient"), 1, glm::value_ptr(bright));
        glUniform1f(Loc(litProgram_, "uFog"), 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // Without the depth test, shapes behind walls stay visible in the debug view.
        glDisable(GL_DEPTH_TEST);
        DrawShapes(view, view.wireframes, true);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // Triggers tinted: translucent green volumes.
        std::vector<ShapeItem> triggers;
        for (const ShapeItem& s : view.wireframes)
            if (s.trigger) {
                // A copy is tinted, so the view's own item keeps its material.
                triggers.push_back(s);
                triggers.back().material.color = Vec4(0.15f, 0.45f, 0.2f, 0.25f);
            }
        glEnable(GL_BLEND);
        glUniform3fv(Loc(litProgram_, "uAmbient"), 1, glm::value_ptr(Vec3(1.5f)));
        glDepthMask(GL_FALSE);
        DrawShapes(view, triggers, false);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        // Comes last because it switches to the flat program.
        DrawLines(view);
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

void SceneRenderer::EndScene() {
    if (samples_ > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved_.fbo);
        // A multisample resolve needs source and target rectangles of the same size. Only colour
        // is copied, so the resolved target gets no depth from the scene.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    // Left bound so that anything drawn next lands in the finished picture.
    glBindFramebuffer(GL_FRAMEBUFFER, resolved_.fbo);
    glViewport(0, 0, width_, height_);
}

void SceneRenderer::BlitToWindow(int windowWidth, int windowHeight) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0, 0, 0, 1);
    // The whole window is cleared, not just the frame's part, so the bars beside the frame are
    // black.
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame keeps its aspect inside the window, letterboxed.
    const float s = std::min(static_cast<float>(windowWidth) / width_,
                             static_cast<float>(windowHeight) / height_);
    // A 1600 by 900 frame in a 1000 by 1000 window is scaled by 0.625 to 1000 by 562, with y at
    // 219.
    const int w = static_cast<int>(width_ * s), h = static_cast<int>(height_ * s);
    const int x = (windowWidth - w) / 2, y = (windowHeight - h) / 2;
    glBlitFramebuffer(0, 0, width_, height_, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Takes the picture as EndScene left it. The result has width_ * height_ * 4 bytes, the count
// WritePng asks of an image of that size.
std::vector<uint8_t> SceneRenderer::ReadPixels() const {
    std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved_.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows run bottom first; pictures run top first.
    const size_t stride = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> out(rows.size());
    // With three rows, output row 0 comes from row 2, row 1 stays and row 2 comes from row 0.
    for (int y = 0; y < height_; ++y)
        std::copy_n(rows.data() + (height_ - 1 - y) * stride, stride, out.data() + y * stride);
    return out;
}

} // namespace gloam::render
