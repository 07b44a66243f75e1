// The torch on the camera: its button switches the spot light, the state goes into the saved
// game and into the next level, and an applied save puts it back as it was saved.
#include "effects/Flashlight.h"
#include "effects/EffectComponents.h"
#include "host/Light.h"
#include "kits/talkwork/KitScenes.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// The level holds the kit's object as well as the torch, so both sets of component types have to
// be registered.
void RegisterTorch(Registry& r) {
    RegisterKits(r);
    RegisterEffectComponents(r);
}

// Builds a level with the kit's object and a camera carrying a spot light and the torch. The
// argument holds only the settings that differ from the torch's defaults; its type is filled in
// here.
json Level(json flashlight = json::object()) {
    flashlight["type"] = "Flashlight";
    return json::array(
        {KitObject(),
         {{"name", "Camera"},
          {"components", json::array({{{"type", "Light"}, {"lightType", "Spot"}}, flashlight})}}});
}

bool Lit(TestGame& g) {
    return g.Get<Light>("/Camera").isActiveAndEnabled();
}

// Press and release each get a frame of their own, so a second call is seen as a new press and not
// as one long hold.
void Press(TestGame& g, const std::string& button) {
    ApplyInput(g, {{"press", button}});
    g.Step();
    ApplyInput(g, {{"release", button}});
    g.Step();
}

} // namespace

TEST(Flashlight, TheButtonSwitchesItAndTheNextLevelAndTheSavedGameKeepIt) {
    TestGame g(RegisterTorch);
    AddDatabase(g);
    g.Scene("Level1", Level()).Scene("Level2", Level());
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    EXPECT_FALSE(Lit(g)) << "off at the start of a new game";
    Press(g, "Flashlight");
    EXPECT_TRUE(Lit(g));
    EXPECT_EQ(g.Count("flashlight", {{"obj", "/Camera"}, {"on", true}}), 1u);
    // Taken while the torch is lit. It is applied further down, after the torch has been switched
    // off, so the light at the end can only come from this text.
    const std::string saved = Kit(g).GetSaveText();
    EXPECT_NE(saved.find(R"(["Flashlight"]="on")"), std::string::npos) << saved;

    ApplyInput(g, {{"load", "Level2"}});
    g.Step(2);
    EXPECT_TRUE(Lit(g)) << "the next level's torch starts as the last one was left";
    Press(g, "Flashlight");
    EXPECT_FALSE(Lit(g));
    ASSERT_TRUE(Kit(g).ApplySaveText(saved, talkwork::ResetOption::KeepLoadedDatabases));
    g.Step(3);
    EXPECT_TRUE(Lit(g)) << "a continued game finds it as it was saved";
}

TEST(Flashlight, ItsOwnButtonNameAndStartOnAreHonouredAndABadRecordIsReported) {
    TestGame g(RegisterTorch);
    AddDatabase(g);
    g.Scene("Level1", Level({{"button", "Torch"}, {"startOn", true}}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    EXPECT_TRUE(Lit(g));
    Press(g, "Flashlight");
    EXPECT_TRUE(Lit(g)) << "another button does nothing";
    Press(g, "Torch");
    EXPECT_FALSE(Lit(g));
    std::string text = Kit(g).GetSaveText();
    const size_t at = text.find(R"(["Flashlight"]="off")");
    ASSERT_NE(at, std::string::npos) << text;
    // 20 is the length of the record being replaced, from its opening bracket to the closing quote
    // after off.
    text.replace(at, 20, R"(["Flashlight"]="blazing")");
    ASSERT_TRUE(Kit(g).ApplySaveText(text, talkwork::ResetOption::KeepLoadedDatabases));
    g.Step(2);
    // The torch was off before the load and startOn is true, so staying off shows that the bad
    // record neither lights it nor sends it back to its starting state.
    EXPECT_FALSE(Lit(g)) << "a record it cannot read leaves it as it is";
    bool reported = false;
    for (const auto& line : g.log().lines)
        reported = reported || (line.level == LogLevel::Warning &&
                                line.text.find("the saved record 'Flashlight' is not \"on\" or "
                                               "\"off\": 'blazing'") != std::string::npos);
    EXPECT_TRUE(reported);
}
