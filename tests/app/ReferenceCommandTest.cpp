// The component reference: read from the registry, so the kept docs/components.md matches it.
#include "CommandSupport.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace gloam::test;

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
} // namespace

TEST(ComponentReference, OneComponentShowsSettingsWithTypeDefaultUnitRangeAndOperations) {
    const Result r = Gloam("components AnimationDoorScript");
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* want :
         {"AnimationDoorScript\n", "DistancePlayer: whole number >= 0, m = 0",
          "player reach: a player object counts as near", "PlayerTag.PlayerTagStr: text",
          "EnemyTag[].OpenDoor: true/false", "Audio.OpenAuido: audio clip name = none",
          "interactType: one of Normal | Trigger"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;

    const Result cam = Gloam("components Camera");
    EXPECT_NE(cam.out.find("fieldOfView: number, deg, 1 .. 179 = 60"), std::string::npos)
        << cam.out;
    const Result src = Gloam("components OpenDoor");
    EXPECT_NE(src.out.find("operations: opendoor()"), std::string::npos) << src.out;

    const Result bad = Gloam("components NoSuchThing");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("no component type 'NoSuchThing'"), std::string::npos) << bad.out;
}

TEST(ComponentReference, TheKeptDocsMatchTheRegistry) {
    TempDir dir;
    const Result r = Gloam("components --markdown --out " + dir / "components.md");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string fresh = ReadFile(dir / "components.md");
    EXPECT_NE(fresh.find("| `DistancePlayer` |"), std::string::npos);
    EXPECT_TRUE(fresh == ReadFile(std::string(GLOAM_SOURCE_DIR) + "/docs/components.md"))
        << "docs/components.md is stale: run `cmake --build build --target docs`";
}
