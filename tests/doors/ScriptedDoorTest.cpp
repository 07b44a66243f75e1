// The scripted doors reached by name: OpenCloseDoor toggles, OpenDoor only opens, neither
// guards against overlapping calls; the leaf's collider is off while it opens only.
#include "DoorScenes.h"
#include "doors/OpenCloseDoor.h"
#include "doors/OpenDoor.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// A leaf with the parts the scripted doors drive, and the object holding the door component.
json Leaf() {
    // The order of the components matters: the missing-part test erases them by index, 0 for the
    // collider and 2 for the Animation. The Animation lists no clips, as the Switch names them.
    return {{"name", "Leaf"},
            {"position", {0, 1, 5}},
            {"components", json::array({{{"type", "BoxCollider"}, {"size", {1, 2, 0.1}}},
                                        {{"type", "AudioSource"}, {"playOnAwake", false}},
                                        {{"type", "Animation"}, {"playAutomatically", false}}})}};
}

// Builds the object that holds the door component. Entries in `extra` are written last, so they
// replace the defaults, and a null value leaves a handle unset.
json Switch(const std::string& type, json extra = json::object()) {
    json c = {{"type", type},
              {"Door", "/Leaf"},
              {"DoorOpen", "door_open"},
              {"openSound", "door_open_snd"}};
    // The closing clip and sound go to the toggling door alone; OpenDoor has no closing step.
    if (type == "OpenCloseDoor") {
        c["DoorClose"] = "door_close";
        c["closeSound"] = "door_close_snd";
    }
    for (auto& [k, v] : extra.items())
        c[k] = v;
    return {{"name", "Switch"}, {"components", json::array({c})}};
}

// Runs one Leaf and one Switch and reads the results from the components and the trace. The
// constructor adds the clips and sounds before Run starts a scene that names them; the other
// helpers need a Run that succeeded.
struct ScriptedGame {
    TestGame g{RegisterDoors};
    ScriptedGame() { AddDoorAssets(g); }
    bool Run(json objects) {
        g.Scene("S", std::move(objects));
        if (!g.Start()) return false;
        g.Step(1);
        return true;
    }
    // Both door types answer to "opendoor", even when the call closes the door. The tests expect 1
    // back, for the single component reached.
    int Call(const std::string& op = "opendoor") { return g.world().Call(g.Obj("/Switch"), op); }
    bool ColliderOn() { return g.Get<BoxCollider>("/Leaf").enabled(); }
    // Counts from the start of the trace or from the last ClearTrace, so a second opening gives 2
    // and not 1.
    size_t Sounds(const std::string& clip) const {
        return g.Count("audio.oneshot", {{"obj", "/Leaf"}, {"clip", clip}});
    }
    size_t Plays(const std::string& clip) const {
        return g.Count("anim.play", {{"obj", "/Leaf"}, {"clip", clip}});
    }
    std::string SourceClip() {
        const AudioClip* c = g.Get<AudioSource>("/Leaf").clip;
        return c ? c->name : "";
    }
    // Steps `seconds` and answers whether the leaf's collider stayed as `on` every frame.
    bool ColliderStays(double seconds, bool on) {
        // Assumes 60 frames a second and rounds down: 0.95 s checks 57 frames.
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            // Checked before the step, so the state right after a call is covered while the state
            // after the last step is left to the caller.
            if (ColliderOn() != on) return false;
            g.Step(1);
        }
        return true;
    }
};

TEST(OpenCloseDoor, OpensWithItsColliderOffThenClosesWithItsColliderOn) {
    ScriptedGame s;
    ASSERT_TRUE(s.Run({Leaf(), Switch("OpenCloseDoor")})) << s.g.ProblemText();
    auto& door = s.g.Get<OpenCloseDoor>("/Switch");
    EXPECT_TRUE(door.dclosed);

    EXPECT_EQ(s.Call(), 1);
    // No frame has been stepped since the call, so the collider, the sound and the clip must all
    // change within the call itself.
    EXPECT_FALSE(s.ColliderOn());
    EXPECT_EQ(s.Sounds("door_open_snd"), 1u);
    EXPECT_EQ(s.Plays("door_open"), 1u);
    EXPECT_EQ(s.SourceClip(), "door_open_snd");
    EXPECT_TRUE(s.ColliderStays(kOpenLength - 0.05, false));
    // The flag flips when the opening ends, not when it begins. At 0.95 s the door still counts as
    // closed; the next 0.1 s passes the 1.0 s clip length.
    EXPECT_TRUE(door.dclosed);
    s.g.StepSeconds(0.1);
    EXPECT_FALSE(door.dclosed);
    EXPECT_TRUE(s.ColliderOn());

    s.Call();
    EXPECT_EQ(s.Sounds("door_close_snd"), 1u);
    EXPECT_EQ(s.Plays("door_close"), 1u);
    // Closing leaves the collider on throughout. This covers 0.75 s of the 0.8 s clip, and the
    // flag again changes at the end.
    EXPECT_TRUE(s.ColliderStays(kCloseLength - 0.05, true));
    EXPECT_FALSE(door.dclosed);
    s.g.StepSeconds(0.1);
    EXPECT_TRUE(door.dclosed);
    EXPECT_TRUE(s.ColliderOn());
    // The source keeps the last sound played.
    EXPECT_EQ(s.SourceClip(), "door_close_snd");
    std::vector<bool> switches;
    for (auto& e : s.g.Events("collider", {{"obj", "/Leaf"}}))
        switches.push_back(e["enabled"].get<bool>());
    // One switch off and one back on, both from the opening; a line added by the closing would
    // show up here.
    EXPECT_EQ(switches, (std::vector<bool>{false, true}));
}

// A second call made before the opening ends still finds dclosed true, so it opens again instead
// of closing. Guarding against overlapping calls would change the counts expected here.
TEST(ScriptedDoors, TwoCallsInQuickSuccessionOnAShutDoorPlayTwiceAndLeaveItOpen) {
    struct Case {
        const char* type;
        int framesBetween;
    };
    // Twelve frames are 0.2 s, well inside the 1.0 s opening.
    const Case cases[] = {
        {"OpenCloseDoor", 0}, {"OpenCloseDoor", 12}, {"OpenDoor", 0}, {"OpenDoor", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ", frames between: " + std::to_string(c.framesBetween));
        ScriptedGame s;
        ASSERT_TRUE(s.Run({Leaf(), Switch(c.type)}));
        s.Call();
        s.g.Step(c.framesBetween);
        s.Call();
        EXPECT_EQ(s.Sounds("door_open_snd"), 2u);
        EXPECT_EQ(s.Plays("door_open"), 2u);
        EXPECT_EQ(s.Sounds("door_close_snd"), 0u);
        // The first step to finish opens the door and turns the collider back on.
        s.g.StepSeconds(kOpenLength - c.framesBetween / 60.0 + 0.05);
        // With the 12 frame gap this is 1.05 s after the first call but 0.85 s after the second,
        // so the collider is already on while the second opening still runs.
        if (c.framesBetween > 0) {
            EXPECT_TRUE(s.ColliderOn());
        }
        // Carries the game past the end of the second opening, which must leave the door open and
        // the collider on.
        s.g.StepSeconds(0.5);
        EXPECT_TRUE(s.ColliderOn());
        // The two components are separate types, each with its own dclosed, so the flag is read
        // through the type under test.
        const bool dclosed = std::string(c.type) == "OpenDoor"
                                 ? s.g.Get<OpenDoor>("/Switch").dclosed
                                 : s.g.Get<OpenCloseDoor>("/Switch").dclosed;
        EXPECT_FALSE(dclosed);
        EXPECT_EQ(s.SourceClip(), "door_open_snd");
    }
}

TEST(ScriptedDoors, ADoorThatStartsOpenClosesOnItsFirstCallOrStaysOpen) {
    struct Case {
        const char* type;
        size_t closeSounds;
        bool dclosedAfter;
    };
    const Case cases[] = {{"OpenCloseDoor", 1, true}, {"OpenDoor", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ScriptedGame s;
        ASSERT_TRUE(s.Run({Leaf(), Switch(c.type, {{"dclosed", false}})}));
        s.Call();
        // Outlasts the 0.8 s closing, so the toggling door has had time to set its flag.
        s.g.StepSeconds(1.2);
        EXPECT_EQ(s.Sounds("door_close_snd"), c.closeSounds);
        EXPECT_EQ(s.Sounds("door_open_snd"), 0u);
        // Neither closing nor ignoring the call touches the collider, so there are no collider
        // lines for either type.
        EXPECT_EQ(s.g.Count("collider"), 0u);
        const bool dclosed = std::string(c.type) == "OpenDoor"
                                 ? s.g.Get<OpenDoor>("/Switch").dclosed
                                 : s.g.Get<OpenCloseDoor>("/Switch").dclosed;
        EXPECT_EQ(dclosed, c.dclosedAfter);
    }
}

TEST(OpenDoor, OnceOpenItIgnoresFurtherCallsAndNeverCloses) {
    ScriptedGame s;
    ASSERT_TRUE(s.Run({Leaf(), Switch("OpenDoor")}));
    s.Call();
    s.g.StepSeconds(1.2);
    ASSERT_FALSE(s.g.Get<OpenDoor>("/Switch").dclosed);
    // Drops the lines of the first opening, so the zero counts below speak for the later calls
    // alone.
    s.g.ClearTrace();
    for (int i = 0; i < 3; ++i) {
        // The call still reaches the component and counts as 1, though the open door does nothing
        // with it.
        EXPECT_EQ(s.Call(), 1);
        s.g.StepSeconds(0.5);
    }
    EXPECT_EQ(s.g.Count("audio.oneshot"), 0u);
    EXPECT_EQ(s.g.Count("anim.play"), 0u);
    EXPECT_EQ(s.g.Count("collider"), 0u);
    EXPECT_FALSE(s.g.Get<OpenDoor>("/Switch").dclosed);
}

TEST(ScriptedDoors, ADoorMissingItsLeafOrAPartSaysWhatAndDoesNotMove) {
    struct Case {
        const char* name;
        json objects;
        const char* mentions;
    };
    json noAnimation = Leaf();
    // Index 2 is the Animation in Leaf's component list; index 0, erased below, is the collider.
    noAnimation["components"].erase(2);
    json noCollider = Leaf();
    noCollider["components"].erase(0);
    const Case cases[] = {
        {"no Door handle", json::array({Leaf(), Switch("OpenCloseDoor", {{"Door", nullptr}})}),
         "Door"},
        {"no Animation on the leaf", json::array({noAnimation, Switch("OpenDoor")}),
         "an Animation on /Leaf"},
        {"no collider on the leaf", json::array({noCollider, Switch("OpenCloseDoor")}),
         "a collider on /Leaf"},
        {"no opening sound", json::array({Leaf(), Switch("OpenDoor", {{"openSound", nullptr}})}),
         "openSound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGame s;
        // A missing part does not keep the scene from starting; it shows up as a logged error
        // instead.
        ASSERT_TRUE(s.Run(c.objects)) << s.g.ProblemText();
        s.Call();
        s.g.StepSeconds(1.2);
        // Exactly one error for the start, the call and the 1.2 s after it together.
        ASSERT_EQ(s.g.log().CountLevel(LogLevel::Error), 1);
        std::string text;
        for (auto& l : s.g.log().lines)
            if (l.level == LogLevel::Error) text = l.text;
        EXPECT_THAT(text, ::testing::HasSubstr("/Switch"));
        EXPECT_THAT(text, ::testing::HasSubstr(c.mentions));
        // Holds even where the sound and its source are present, as with the missing Animation: a
        // door lacking one part must not start the others.
        EXPECT_EQ(s.g.Count("audio.oneshot"), 0u);
    }
}

} // namespace
