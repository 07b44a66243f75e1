// Shadows through `gloam shot`: a crate on a floor beside a lamp, shot at the quality the
// menu's Low, Medium and High buttons choose. Low draws no shadows; the others darken the
// floor the crate hides from the lamp and leave the rest of the floor as it was.
#include "render/ShotSupport.h"

#include <cmath>

using namespace gloam::test;

namespace {

struct LampCase {
    const char* name;
    json light;
};

// Seen from above and in front; the lamp stands to the crate's left, so its shadow falls on
// the floor to the crate's right.
std::string CrateRoom(const TempDir& d, const std::string& scene, const json& light) {
    json camera = Camera({0, 4, -1.5});
    camera["rotation"] = {45, 0, 0};
    json lamp = {{"name", "Lamp"},
                 {"position", {-1.5, 2.5, 2}},
                 {"rotation", {90, 0, 0}},
                 {"components", json::array({light})}};
    json objects = json::array({camera, Box("Floor", {0, -0.5, 2}, {10, 1, 10}),
                                Box("Crate", {0, 0.5, 2}, {1, 1, 1}), lamp});
    for (const char* q : {"Low", "Medium", "High"})
        objects.push_back({{"name", std::string("Quality") + q},
                           {"components", json::array({{{"type", std::string(q) + "Graphics"}}})}});
    return GameWith(d, {{scene, {{"name", scene}, {"objects", objects}}}});
}

TEST(Shadows, ACrateShadowsTheFloorBehindItFromTheLampAtShadowedQualitiesOnly) {
    const LampCase cases[] = {
        {"point", {{"type", "Light"}, {"lightType", "Point"}, {"range", 8}, {"intensity", 1.5}}},
        {"spot",
         {{"type", "Light"},
          {"lightType", "Spot"},
          {"range", 8},
          {"intensity", 1.5},
          {"spotAngle", 130}}},
    };
    // In a 640x360 shot: floor in the crate's shadow, and floor the lamp sees either way.
    const Area shadowed{370, 185, 420, 225}, open{120, 250, 260, 330};
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const std::string scene = std::string("CrateRoom") + c.name;
        const std::string game = CrateRoom(d, scene, c.light);
        std::map<std::string, Image> shots;
        for (const char* q : {"Low", "Medium", "High"}) {
            const std::string in = Script(
                d, std::string(q) + ".json",
                json::array(
                    {{{"at", 0.1},
                      {"call", {{"object", std::string("/Quality") + q}, {"op", "OnClick"}}}}}));
            shots[q] = Shot(std::string("shadow-") + c.name + "-" + q,
                            game + " --scene " + scene + " --seconds 0.3 --width 640 --height 360" +
                                " --input " + in);
        }
        const Image& low = shots["Low"];
        ASSERT_EQ(low.width, 640);
        EXPECT_GT(Mean(low, shadowed), 25) << "without shadows the lamp lights that floor";
        for (const char* q : {"Medium", "High"}) {
            SCOPED_TRACE(q);
            const Image& lit = shots[q];
            ASSERT_EQ(lit.width, 640);
            EXPECT_LT(Mean(lit, shadowed), Mean(low, shadowed) - 12) << "the crate's shadow";
            // The floor in the open keeps its light: no self-shadowing stripes or darkening.
            EXPECT_NEAR(Mean(lit, open), Mean(low, open), 3);
            int speckled = 0;
            for (int y = open.y0; y < open.y1; ++y)
                for (int x = open.x0; x < open.x1; ++x)
                    speckled += std::fabs(Luma(lit, x, y) - Luma(low, x, y)) > 12;
            EXPECT_LT(speckled, 20) << "acne on the open floor";
        }
    }
}

} // namespace
