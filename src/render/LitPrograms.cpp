// Lit program variants: the light sum written out for the arrangement, linked once.
#include "render/LitPrograms.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace gloam::render {

namespace {

// Turns each arrangement of lights into its own linked program. Use spells the arrangement as a
// key and looks it up; on a miss Build writes the light sum into the shader source, links it and
// fixes its sampler units. Programs stay in the map until destruction, so it grows with each new
// arrangement or order of lights. Soft point light 2 with cube map 1, then unshadowed directional
// light 0, gives the key 4P2c1D0, where each number must be a single digit.
std::string KeyOf(const std::vector<LitLight>& lights, bool soft) {
    std::string key = soft ? "4" : "1";
    for (const LitLight& l : lights) {
        key += "PSD"[l.kind];
        key += static_cast<char>('0' + l.index);
        if (l.shadow != LitLight::None) {
            key += l.shadow == LitLight::SpotMap ? 's' : 'c';
            key += static_cast<char>('0' + l.slot);
        }
    }
    return key;
}

// One statement per light, on one line: LIGHTS is a macro.
std::string LightSum(const std::vector<LitLight>& lights) {
    // Indexed by LitLight::Kind, like the letters in KeyOf, so the enum's order must match both.
    static const char* const reach[] = {"PointReach", "SpotReach", "DirectionalReach"};
    std::string body;
    for (const LitLight& l : lights) {
        const std::string i = std::to_string(l.index), slot = "[" + std::to_string(l.slot) + "]";
        const std::string lit = l.shadow == LitLight::SpotMap
                                    ? "SpotShadow(uSpotShadow" + slot + ", " + i + ", r, n)"
                                : l.shadow == LitLight::CubeMap
                                    ? "PointShadow(uPointShadow" + slot + ", " + i + ", r, n)"
                                    : std::string("1.0");
        // Spot light 3 with map 1 adds: r = SpotReach(3, n); light += Shade(3, r,
        // SpotShadow(uSpotShadow[1], 3, r, n), n, v, base); The subscripts are literals because
        // GLSL 3.30 and ES 3.00 take only constant indices into sampler arrays.
        body += "r = " + std::string(reach[l.kind]) + "(" + i + ", n); light += Shade(" + i +
                ", r, " + lit + ", n, v, base); ";
    }
    return body;
}

} // namespace

LitPrograms::LitPrograms(int firstShadowUnit, int shadowSlots)
    : dialect_(CurrentDialect()), firstShadowUnit_(firstShadowUnit), shadowSlots_(shadowSlots) {}

LitPrograms::~LitPrograms() {
    for (auto& [key, p] : programs_)
        glDeleteProgram(p.id);
}

LitPrograms::Program LitPrograms::Build(const std::vector<LitLight>& lights, bool soft) {
    Program p;
    p.id = LinkProgram(LitProgramSources(dialect_, LightSum(lights), soft ? 2 : 1));
    auto loc = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
    // Filled by position, so the names must follow the order of the fields in Uniforms. A uniform
    // the variant does not use gives -1, which OpenGL ignores when it is set.
    p.at = {loc("uViewProj"),   loc("uCamPos"),      loc("uAmbient"),  loc("uFog"),
            loc("uLightPos"),   loc("uLightColor"),  loc("uLightDir"), loc("uShadowTexel"),
            loc("uShadowClip"), loc("uShadowMatrix")};
    // Each shadow sampler has a unit of its own: samplers of two kinds may not share one.
    glUseProgram(p.id);
    for (int i = 0; i < shadowSlots_; ++i) {
        const std::string k = "[" + std::to_string(i) + "]";
        // With first unit 4 and 2 slots, the spots take units 4 and 5, the cubes 6 and 7.
        glUniform1i(loc(("uSpotShadow" + k).c_str()), firstShadowUnit_ + i);
        glUniform1i(loc(("uPointShadow" + k).c_str()), firstShadowUnit_ + shadowSlots_ + i);
    }
    return p;
}

void LitPrograms::Use(const std::vector<LitLight>& lights, bool soft, const LitFrame& frame) {
    const std::string key = KeyOf(lights, soft);
    auto it = programs_.find(key);
    if (it == programs_.end()) it = programs_.emplace(key, Build(lights, soft)).first;
    Program& p = it->second;
    glUseProgram(p.id);
    // Uniform values belong to a program, so each keeps the stamp of the frame it last took. A new
    // program starts at 0, so a frame's stamp must not be 0.
    if (p.stamp == frame.stamp) return;
    p.stamp = frame.stamp;
    glUniformMatrix4fv(p.at.viewProj, 1, GL_FALSE, glm::value_ptr(frame.viewProj));
    glUniform3fv(p.at.camPos, 1, glm::value_ptr(frame.camPos));
    glUniform3fv(p.at.ambient, 1, glm::value_ptr(frame.ambient));
    glUniform1f(p.at.fog, frame.fog);
    glUniform4fv(p.at.lightPos, kMaxLights, frame.lightPos);
    glUniform4fv(p.at.lightColor, kMaxLights, frame.lightColor);
    glUniform4fv(p.at.lightDir, kMaxLights, frame.lightDir);
    glUniform2fv(p.at.shadowTexel, kMaxLights, frame.shadowTexel);
    glUniform2fv(p.at.shadowClip, kMaxLights, frame.shadowClip);
    glUniformMatrix4fv(p.at.shadowMatrix, kMaxLights, GL_FALSE, frame.shadowMatrix);
}

} // namespace gloam::render
