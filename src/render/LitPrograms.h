// The lit programs, one per arrangement of lights: which of the frame's lights an instance is
// lit by, each by its kind and shadow. Uniform locations are looked up once when a program is
// linked; the frame's uniforms are set once per program per frame.
#pragma once

#include "host/Math.h"
#include "render/GlProgram.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gloam::render {

constexpr int kMaxLights = 8;

// One light of an arrangement: its place in the frame's light arrays and how it is shaded.
struct LitLight {
    enum Kind { Point, Spot, Directional };
    enum Shadow { None, SpotMap, CubeMap };
    int index = 0;
    Kind kind = Point;
    Shadow shadow = None;
    int slot = 0; // the shadow map of its kind
};

// What every lit program of a frame reads alike.
struct LitFrame {
    uint64_t stamp = 0; // a new value for every change; programs set it again when it differs
    Mat4 viewProj{1};
    Vec3 camPos{0};
    Vec3 ambient{0};
    float fog = 0;
    float lightPos[kMaxLights * 4] = {};
    float lightColor[kMaxLights * 4] = {};
    float lightDir[kMaxLights * 4] = {};
    float shadowTexel[kMaxLights * 2] = {};
    float shadowClip[kMaxLights * 2] = {};
    float shadowMatrix[kMaxLights * 16] = {};
};

class LitPrograms {
public:
    // `firstShadowUnit`: the texture unit of the first spot map; the cubes follow the spots.
    LitPrograms(int firstShadowUnit, int shadowSlots);
    ~LitPrograms();
    LitPrograms(const LitPrograms&) = delete;
    LitPrograms& operator=(const LitPrograms&) = delete;

    // Binds the program for these lights and the filter (`soft`: two taps), with the frame's
    // uniforms. Builds the program the first time the arrangement is asked for.
    void Use(const std::vector<LitLight>& lights, bool soft, const LitFrame& frame);
    size_t size() const { return programs_.size(); }

private:
    struct Uniforms {
        int viewProj = -1, camPos = -1, ambient = -1, fog = -1;
        int lightPos = -1, lightColor = -1, lightDir = -1;
        int shadowTexel = -1, shadowClip = -1, shadowMatrix = -1;
    };
    struct Program {
        unsigned id = 0;
        Uniforms at;
        uint64_t stamp = 0; // of the frame uniforms it holds
    };
    Program Build(const std::vector<LitLight>& lights, bool soft);

    std::map<std::string, Program> programs_;
    GlslDialect dialect_;
    int firstShadowUnit_, shadowSlots_;
};

} // namespace gloam::render
