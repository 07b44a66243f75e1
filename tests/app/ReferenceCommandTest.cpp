// The component reference: read from the registry, so the kept docs/components.md matches it.
#include "CommandSupport.h"
#include "Components.h"
#include "engine/Reference.h"
#include "host/Registry.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace gloam::test;

namespace {
// Read as bytes, so a difference in line ends counts as a difference. A missing file reads as an
// empty string.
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
    // The expected lines show the notation: type, range, unit, then the default after the equals
    // sign. A dot leads into a nested setting, and [] stands for the elements of a list.
    for (const char* want :
         {"AnimationDoorScript\n", "DistancePlayer: whole number >= 0, m = 0",
          "player reach: a player object counts as near", "PlayerTag.PlayerTagStr: text",
          "EnemyTag[].OpenDoor: true/false", "Audio.OpenAuido: audio clip name = none",
          "interactType: one of Normal | Trigger"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;

    // Camera covers what the first component does not: a range closed at both ends, 1 .. 179, with
    // a default of 60 inside it.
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
    // Two files that could not be read would both be empty and compare equal, so a known row is
    // looked for first.
    EXPECT_NE(fresh.find("| `DistancePlayer` |"), std::string::npos);
    // Comparing inside EXPECT_TRUE keeps both whole documents out of the failure message, which
    // then shows just the command to run.
    EXPECT_TRUE(fresh == ReadFile(std::string(GLOAM_SOURCE_DIR) + "/docs/components.md"))
        << "docs/components.md is stale: run `cmake --build build --target docs`";
}

// A guard for settings yet to come: each one registered, nested ones included, says what it
// does, so the reference and the editors' hover texts never show a bare name.
TEST(ComponentReference, EveryRegisteredSettingHasADescription) {
    // Names are collected instead of failing at the first one, so a single run lists every setting
    // that needs a text.
    std::vector<std::string> bare;
    // A std::function, because the lambda has to call itself by name to go down into nested
    // settings. It builds the full name on the way, such as
    // AnimationDoorScript.PlayerTag.PlayerTagStr.
    std::function<void(const nlohmann::json&, const std::string&)> walk =
        [&](const nlohmann::json& s, const std::string& name) {
            // A missing text and an empty one count the same.
            if (s.value("text", "").empty()) bare.push_back(name);
            if (s.contains("fields"))
                for (const auto& f : s["fields"])
                    walk(f, name + "." + f["name"].get<std::string>());
            // Only list elements with fields are entered; a list of plain values has no inner
            // names to describe.
            if (s.contains("element") && s["element"].contains("fields"))
                for (const auto& f : s["element"]["fields"])
                    walk(f, name + "[]." + f["name"].get<std::string>());
        };
    for (const auto& c : gloam::DescribeComponents(gloam::GameRegistry()))
        for (const auto& s : c["settings"])
            walk(s, c["type"].get<std::string>() + "." + s["name"].get<std::string>());
    EXPECT_TRUE(bare.empty()) << "settings without a description (give one in Visit):\n"
                              << [&] {
                                     // The operands after << are evaluated only when the
                                     // expectation fails, so this list is not built on a passing
                                     // run.
                                     std::string out;
                                     for (const auto& b : bare)
                                         out += "  " + b + "\n";
                                     return out;
                                 }();
}
