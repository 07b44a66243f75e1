// An input script presses the touch layer's virtual buttons by name, as a finger on the
// on-screen control would: {"press": {"virtual": NAME}} holds it until the matching release.
#include "engine/InputScript.h"
#include "kits/touch/VirtualButton.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;
using touch::VirtualButton;

namespace {

// Runs one event at once: it is stamped with time 0 and applied as of 1e9, so it is always due.
// The script is local and gone on return, so a press must outlive it, and the release can come
// from a separate call. A failed ASSERT leaves only this helper, not the calling test.
void Apply(TestGame& g, json event) {
    event["at"] = 0;
    InputScript script;
    Diagnostics diag;
    ASSERT_TRUE(script.Parse(json::array({event}), "test input", diag)) << event.dump();
    script.ApplyDue(g.engine(), 1e9);
}

TEST(ScriptPress, AVirtualButtonIsHeldFromItsPressToItsReleaseAndItsPairedButtonFollows) {
    TestGame g;
    g.Scene("Room", json::array());
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    VirtualButton fire(g.world(), "Fire1", true);
    g.Step(2);
    Apply(g, {{"press", {{"virtual", "Fire1"}}}});
    EXPECT_TRUE(fire.GetButton());
    EXPECT_EQ(g.Count("button", {{"name", "Fire1"}, {"held", true}}), 1u);
    // The virtual button is held as soon as the script applies, but its down edge and the paired
    // engine button are checked after a step. The release below follows the same pattern.
    g.Step();
    EXPECT_TRUE(fire.GetButtonDown());
    EXPECT_TRUE(g.world().input().GetButton("Fire1")) << "the paired engine button is down";
    g.Step(3);
    EXPECT_TRUE(fire.GetButton()) << "held until the script lets go";
    Apply(g, {{"release", {{"virtual", "Fire1"}}}});
    EXPECT_FALSE(fire.GetButton());
    g.Step();
    EXPECT_TRUE(fire.GetButtonUp());
    EXPECT_FALSE(g.world().input().GetButton("Fire1"));
}

TEST(ScriptPress, AnUnregisteredNameIsReportedAndABadBodyRefused) {
    TestGame g;
    g.Scene("Room", json::array());
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    { VirtualButton gone(g.world(), "Jump", false); } // removed with its control
    Apply(g, {{"press", {{"virtual", "Jump"}}}});
    EXPECT_TRUE(g.log().Contains(LogLevel::Error,
                                 "Input script: no virtual button named 'Jump' is registered (an "
                                 "on-screen button registers its name while it is enabled)"));
    EXPECT_FALSE(g.world().input().GetButton("Jump")) << "no engine button pressed instead";

    // An empty name, a name that is no string, an unknown extra key and a missing name: each is
    // refused by Parse, before anything could be applied.
    for (const json& body : {json{{"virtual", ""}}, json{{"virtual", 3}},
                             json{{"virtual", "Jump"}, {"extra", 1}}, json::object()}) {
        InputScript script;
        Diagnostics diag;
        EXPECT_FALSE(script.Parse(json::array({{{"at", 0}, {"press", body}}}), "test input", diag))
            << body.dump();
    }
}

} // namespace
