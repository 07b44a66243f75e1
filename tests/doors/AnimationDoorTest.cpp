// The animated door as a scene author meets it: its state and transition tables, one move at a
// time, the player's and the enemies' sides, reaches and interaction distance, trigger entries,
// lists taken once at start-up, and the report of objects removed since.
#include "DoorScenes.h"

#include <functional>

using namespace gloam;
using namespace gloam::test;

namespace {

// The engine's text for a removed object, and where the door used it.
const char* const kRemovedText =
    "The object of type 'GameObject' has been removed but you are still trying to use it. It was "
    "used on /Door (AnimationDoorScript), in its enemy check.";

// One door scene, run by the real engine, with readers for what the door did.
struct DoorGame {
    // The registry callback names the component types that scenes may use. A scene whose JSON asks
    // for a further type needs it added here.
    TestGame g{[](Registry& r) {
        RegisterDoors(r);
        r.Add<Interactable>(); // the kit's bare base, carried by objects in some scenes
    }};

    // Assets go in before a test describes its scene, because the doors refer to clips and sounds
    // by name.
    DoorGame() { AddDoorAssets(g); }

    // Loads the scene and runs `frames` frames, so every component has started.
    bool Run(json objects, int frames = 1) {
        // Each call describes the scene under the name "S" and starts the game on it. False means
        // that the start failed and no frame ran, so callers assert on the result before they look
        // up any object.
        g.Scene("S", std::move(objects));
        if (!g.Start()) return false;
        g.Step(frames);
        return true;
    }

    // The default path is the one the readers below filter on, so a scene with a door of another
    // name needs its own path here and its own queries.
    AnimationDoorScript& door(const std::string& path = "/Door") {
        return g.Get<AnimationDoorScript>(path);
    }
    // This needs an object "/Player" that carries a PlayerEventHandler. Scenes that stand in a
    // plain Marker for the player must not call it, nor Interact().
    PlayerEventHandler* player() { return &g.Get<PlayerEventHandler>("/Player"); }
    // This calls the door directly and so skips the view ray, the input and the interaction
    // distance. A player at z = -20 can use a door at z = 5 this way; tests about reach press the
    // "Interact" button instead.
    bool Interact() { return door().TryInteract(player()); }
    // The move is a jump with no path between, and the door takes notice of it in the frames
    // stepped afterwards.
    void Place(const std::string& path, Vec3 p) { g.Obj(path).transform().SetPosition(p); }

    // An empty clip name counts every sound of the door. Counts run from the last ClearTrace(), or
    // from the start of the game if there was none.
    size_t Sounds(const std::string& clip = "") const { return Count("audio.oneshot", clip); }
    size_t Fades(const std::string& clip = "") const { return Count("anim.crossfade", clip); }
    // The clip joins the filter only when one is given, since an empty string left in it would be
    // compared with the clip names. The object filter keeps other objects' events out of the
    // count.
    size_t Count(const std::string& ev, const std::string& clip) const {
        json where = {{"obj", "/Door"}};
        if (!clip.empty()) where["clip"] = clip;
        return g.Count(ev, where);
    }
    // Returns the recorded switches in order, not the present state. One full move gives false and
    // then true, so a needless extra switch shows up here even when the final state is right.
    std::vector<bool> ColliderSwitches() const {
        std::vector<bool> out;
        for (auto& e : g.Events("collider", {{"obj", "/Door"}}))
            out.push_back(e["enabled"].get<bool>());
        return out;
    }
    // The names come from the door's own trace events, so a state that lasts a single frame is
    // still listed, which polling between steps could miss.
    std::vector<std::string> States() const {
        std::vector<std::string> out;
        for (auto& e : g.Events("door.state", {{"obj", "/Door"}}))
            out.push_back(e["state"].get<std::string>());
        return out;
    }
    bool ColliderOn() { return g.Get<BoxCollider>("/Door").enabled(); }
    // Gives the earliest error in the log, or an empty string when there is none, on which the
    // substring checks of the callers fail as they should.
    std::string FirstError() {
        for (auto& l : g.log().lines)
            if (l.level == LogLevel::Error) return l.text;
        return "";
    }

    // The door's row of the state table: OpenCloseDoor, n and the box collider.
    void ExpectState(const std::string& state) {
        // The shut flag changes at the end of a move, not at its start: it is still true while
        // opening and still false while closing. It takes both flags to tell the four states
        // apart: shut is true/true, opening true/false, open false/true and closing false/false. A
        // misspelt state name would be checked as "closing".
        const bool shut = state == "shut" || state == "opening";
        const bool idle = state == "shut" || state == "open";
        EXPECT_EQ(door().shut(), shut) << "OpenCloseDoor while " << state;
        EXPECT_EQ(door().idle(), idle) << "n while " << state;
        EXPECT_EQ(ColliderOn(), idle) << "the box collider while " << state;
    }
};

// Starts from the default settings and hands them to the callback, so a test spells out just the
// values it depends on. The result is a fresh copy, and changes do not leak into other cases.
json Settings(std::function<void(json&)> change) {
    json s = DoorSettings();
    change(s);
    return s;
}

// ------------------------------------------------------------------ states and transitions

TEST(AnimatedDoor, ThePlayerTakesItFromShutThroughOpeningOpenAndClosingBackToShut) {
    DoorGame d;
    ASSERT_TRUE(d.Run({Player({0, 1, 0}), Door("Door", {0, 1, 5})})) << d.g.ProblemText();
    d.ExpectState("shut");

    EXPECT_TRUE(d.Interact());
    d.ExpectState("opening"); // busy, collider off, inside the call
    // The two steps bracket the end of the move: 0.1 s before it the door is still busy, and 0.1 s
    // after it the door is at rest. The margin keeps the test from depending on the exact frame in
    // which the move ends.
    d.g.StepSeconds(kOpenLength - 0.1);
    d.ExpectState("opening");
    d.g.StepSeconds(0.2);
    d.ExpectState("open");

    EXPECT_TRUE(d.Interact());
    d.ExpectState("closing");
    d.g.StepSeconds(kCloseLength - 0.1);
    d.ExpectState("closing");
    d.g.StepSeconds(0.2);
    d.ExpectState("shut");

    EXPECT_EQ(d.States(), (std::vector<std::string>{"opening", "open", "closing", "shut"}));
    EXPECT_EQ(d.Sounds("door_open_snd"), 1u);
    EXPECT_EQ(d.Sounds("door_close_snd"), 1u);
    EXPECT_EQ(d.Fades("door_open"), 1u);
    EXPECT_EQ(d.Fades("door_close"), 1u);
    // A loop over no events would pass without checking anything; the counts above guarantee that
    // there are two fades and two sounds to look at.
    for (auto& fade : d.g.Events("anim.crossfade"))
        EXPECT_FLOAT_EQ(fade["fade"].get<float>(), 0.3f);
    for (auto& sound : d.g.Events("audio.oneshot"))
        EXPECT_FLOAT_EQ(sound["volume"].get<float>(), 1.0f);
    // Two switches per move: off when it starts and on when it ends, for the opening and then for
    // the closing.
    EXPECT_EQ(d.ColliderSwitches(), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(d.g.world().stats().Get("doors.opened"), 1);
    EXPECT_EQ(d.g.world().stats().Get("doors.closed"), 1);
}

TEST(AnimatedDoor, AMoveWaitsGameTimeAndStandsStillWhileTimeIsStopped) {
    DoorGame d;
    ASSERT_TRUE(d.Run({Player({0, 1, 0}), Door("Door", {0, 1, 5})}));
    d.Interact();
    // With the scale at 0 the frames go on but game time does not, so three seconds of frames
    // leave the move where it was. Once the scale is back at 1 the move still needs its full
    // length, which the last step grants with 0.1 s to spare.
    d.g.world().time().timeScale = 0;
    d.g.StepSeconds(3);
    d.ExpectState("opening");
    d.g.world().time().timeScale = 1;
    d.g.StepSeconds(kOpenLength + 0.1);
    d.ExpectState("open");
}

TEST(AnimatedDoor, ThePlayersPermissionsDecideTheMovesWhileTryInteractAlwaysAnswersTrue) {
    struct Case {
        const char* name;
        bool open, close;
        bool shutAfterFirst, shutAfterSecond;
        size_t sounds;
    };
    // The sound count equals the number of moves made. With "open only" the first use opens the
    // door and the second finds it open and may not close it, so there is one sound. With "close
    // only" the door never leaves shut, so the permission to close has nothing to act on.
    const Case cases[] = {
        {"open and close", true, true, false, true, 2},
        {"open only", true, false, false, false, 1},
        {"close only", false, true, true, true, 0},
        {"neither", false, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorGame d;
        ASSERT_TRUE(d.Run({Player({0, 1, 0}), Door("Door", {0, 1, 5}, Settings([&](json& s) {
                                                       s["PlayerTag"]["OpenDoor"] = c.open;
                                                       s["PlayerTag"]["CloseDoor"] = c.close;
                                                   }))}));
        EXPECT_TRUE(d.Interact());
        // 1.2 s outlasts a move, so the second use meets a door at rest. A shorter wait would have
        // it dropped as a request during a move, and the permission would go untested.
        d.g.StepSeconds(1.2);
        EXPECT_EQ(d.door().shut(), c.shutAfterFirst);
        EXPECT_TRUE(d.Interact());
        d.g.StepSeconds(1.2);
        EXPECT_EQ(d.door().shut(), c.shutAfterSecond);
        EXPECT_EQ(d.Sounds(), c.sounds);
        EXPECT_EQ(d.Fades(), c.sounds);
        EXPECT_TRUE(d.door().idle());
    }
}

TEST(AnimatedDoor, TryInteractBeforeStartUpAnswersFalseAndChangesNothing) {
    DoorGame d;
    // Run() is not used here because it steps a frame, which would start the door. Start() alone
    // loads the scene and leaves the door's start-up still to come.
    d.g.Scene("S", json::array({Player({0, 1, 0}), Door("Door", {0, 1, 5})}));
    ASSERT_TRUE(d.g.Start());
    EXPECT_FALSE(d.door().started());
    EXPECT_FALSE(d.Interact());
    // The refused call does not even record who asked, and the frame stepped next shows that the
    // request was not kept for later either.
    EXPECT_EQ(d.door().lastPlayer(), nullptr);
    d.g.Step(1);
    EXPECT_EQ(d.Sounds(), 0u);
    d.ExpectState("shut");
}

// ------------------------------------------------------------------ one move at a time

TEST(AnimatedDoor, RequestsDuringAMoveAreDroppedWithoutSoundAnimationOrColliderChange) {
    struct Request {
        const char* name;
        std::function<void(DoorGame&)> make;
    };
    // These are the ways to ask for a move: through the player, through the enemy check inside the
    // door's own update, and through the two public methods. Each is tried in both phases, which
    // makes eight runs.
    const Request requests[] = {
        {"the player's TryInteract", [](DoorGame& d) { EXPECT_TRUE(d.Interact()); }},
        {"an enemy stepping into reach", [](DoorGame& d) { d.Place("/Enemy", Vec3(0, 1, 4)); }},
        {"OpenDoor",
         [](DoorGame& d) { d.door().OpenDoor("open", d.door().Audio.OpenAuido, true, true); }},
        {"CloseDoor",
         [](DoorGame& d) { d.door().CloseDoor("close", d.door().Audio.CloseAuido, true, true); }},
    };
    for (const std::string phase : {"opening", "closing"}) {
        for (const Request& r : requests) {
            SCOPED_TRACE(std::string(r.name) + " while " + phase);
            DoorGame d;
            // The enemy has to be in the scene from the beginning, since the door lists enemies at
            // start-up. At x = 30 it is out of reach until a request moves it to z = 4, one unit
            // from the door.
            ASSERT_TRUE(d.Run({Player({0, 1, 0}), Door("Door", {0, 1, 5}),
                               Marker("Enemy", "Enemy", {30, 1, 5})}));
            d.Interact();
            // To reach the closing phase the door is first opened all the way. A second use
            // without the wait would itself be dropped, and the door would still be opening.
            if (phase == "closing") {
                d.g.StepSeconds(1.2);
                d.Interact();
            }
            // The events of the move under way are cleared from the trace, so whatever is counted
            // below comes from the request. The five frames that follow are few enough for the
            // same move to be still running, as the last check confirms.
            d.g.Step(2);
            d.g.ClearTrace();
            r.make(d);
            d.g.Step(5);
            EXPECT_EQ(d.g.Count("audio.oneshot"), 0u);
            EXPECT_EQ(d.g.Count("anim.crossfade"), 0u);
            EXPECT_EQ(d.g.Count("collider"), 0u);
            EXPECT_EQ(d.g.Count("door.state"), 0u);
            d.ExpectState(phase);
        }
    }
}

TEST(AnimatedDoor, WhenThePlayerAndAnEnemyActInTheSameFrameTheFirstWinsAndOneSoundPlays) {
    // Components run in scene order, so the order of the objects picks who comes first.
    for (const bool playerFirst : {true, false}) {
        SCOPED_TRACE(playerFirst ? "the player's interactor first" : "the door's check first");
        DoorGame d;
        json player = Player({0, 1, 2});
        json doorObj = Door("Door", {0, 1, 5});
        json objects =
            playerFirst ? json::array({player, doorObj}) : json::array({doorObj, player});
        objects.push_back(Marker("Enemy", "Enemy", {30, 1, 5}));
        ASSERT_TRUE(d.Run(objects, 3)) << d.g.ProblemText();
        // The button acts on the player's current interactable, so the three frames of Run() must
        // have let the view find the door. Without this check a missed door would look like a lost
        // race.
        ASSERT_EQ(d.g.Get<PlayerEventHandler>("/Player").currentInteractable(), &d.door());
        d.g.ClearTrace();
        // The press and the enemy's move both come before a single step, so that the two requests
        // fall in the same frame. The enemy is put at x = 1, beside the door and off the player's
        // line of view along x = 0.
        d.g.world().input().Press("Interact");
        d.Place("/Enemy", Vec3(1, 1, 5));
        d.g.Step(1);
        d.g.world().input().Release("Interact");
        EXPECT_EQ(d.Sounds(), 1u);
        EXPECT_EQ(d.Sounds("door_open_snd"), 1u);
        EXPECT_EQ(d.Fades(), 1u);
        // A single switch to off shows that the loser of the race did not touch the collider. The
        // two seconds that follow show that its request was not run after the move either.
        EXPECT_EQ(d.ColliderSwitches(), std::vector<bool>{false});
        d.g.StepSeconds(2);
        d.ExpectState("open");
        EXPECT_EQ(d.Sounds(), 1u);
    }
}

// ------------------------------------------------------------------ enemies

TEST(AnimatedDoor, OnlyGroupsThatMayOpenDoOpenAndNoEnemyEverCloses) {
    struct Case {
        const char* name;
        bool groupOpens, groupCloses;
        bool startOpen; // the player opens it first
        bool shutAtEnd;
        size_t enemySounds;
    };
    // The enemy's sounds are counted after the trace is cleared, so the player's opening in the
    // last row is left out. That row expects 0: the group may both open and close, yet the door
    // stays open.
    const Case cases[] = {
        {"a group that may open opens a shut door", true, false, false, false, 1},
        {"a group that may not open never opens", false, false, false, true, 0},
        {"a group that may not open, even with CloseDoor, never opens", false, true, false, true,
         0},
        {"a group with CloseDoor leaves an open door open", true, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorGame d;
        json settings = Settings([&](json& s) {
            s["EnemyTag"] = json::array({{{"EnemyTagStr", "Enemy"},
                                          {"OpenDoor", c.groupOpens},
                                          {"CloseDoor", c.groupCloses}}});
        });
        ASSERT_TRUE(d.Run({Player({0, 1, -20}), Door("Door", {0, 1, 5}, settings),
                           Marker("Enemy", "Enemy", {30, 1, 5})}));
        if (c.startOpen) {
            d.Interact();
            // The player's move must be over before the enemy arrives, or the enemy would be
            // turned away by a busy door and not by the rule under test.
            d.g.StepSeconds(1.2);
        }
        d.g.ClearTrace();
        // This is 1.5 units from the door, within the default enemy reach of 2. Three seconds then
        // leave room for a wrong closing to start and finish.
        d.Place("/Enemy", Vec3(0, 1, 6.5));
        d.g.StepSeconds(3);
        EXPECT_EQ(d.door().shut(), c.shutAtEnd);
        EXPECT_EQ(d.Sounds(), c.enemySounds);
    }
}

TEST(AnimatedDoor, TheFirstNearEnemyOfAGroupOpensAndTheOthersFindTheDoorBusy) {
    DoorGame d;
    json settings = Settings([](json& s) {
        s["EnemyTag"] = json::array({{{"EnemyTagStr", "Ghoul"}, {"OpenDoor", false}},
                                     {{"EnemyTagStr", "Enemy"}, {"OpenDoor", true}}});
    });
    // The ghoul is near but its group may not open, and E1 may open but is far away. The search
    // must go past both to E2, one unit off; E3 is as near and finds the move already begun.
    ASSERT_TRUE(d.Run({Door("Door", {0, 1, 5}, settings), Marker("G", "Ghoul", {0, 1, 4}),
                       Marker("E1", "Enemy", {30, 1, 5}), Marker("E2", "Enemy", {0, 1, 6}),
                       Marker("E3", "Enemy", {1, 1, 5})}));
    // A single frame has run so far, so the enemy check already works in the frame in which the
    // door starts.
    EXPECT_EQ(d.Sounds(), 1u);
    EXPECT_EQ(d.Sounds("door_open_snd"), 1u);
    d.g.StepSeconds(3);
    EXPECT_FALSE(d.door().shut());
    EXPECT_EQ(d.Sounds(), 1u);
}

TEST(AnimatedDoor, APlayerClosingWhileAnEnemyStandsInReachSeesItShutAndOpenAgainAtTheNextCheck) {
    DoorGame d;
    ASSERT_TRUE(
        d.Run({Player({0, 1, -20}), Door("Door", {0, 1, 5}), Marker("Enemy", "Enemy", {0, 1, 6})}));
    d.g.StepSeconds(1.2);
    ASSERT_FALSE(d.door().shut()); // the enemy opened it
    EXPECT_TRUE(d.Interact());
    // The extra 0.2 s leaves frames after the door has shut, which the next enemy check needs in
    // order to open it again.
    d.g.StepSeconds(kCloseLength + 0.2);
    auto states = d.g.Events("door.state", {{"obj", "/Door"}});
    // The five states are opening and open from the enemy, closing and shut from the player, and
    // then opening from the enemy again.
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[2]["state"], "closing");
    EXPECT_EQ(states[3]["state"], "shut");
    EXPECT_EQ(states[4]["state"], "opening");
    // The field "f" is compared as a frame number. A difference of exactly 1 means that the door
    // rests shut for one check interval: it is not reopened in the frame in which it shuts, and
    // not left shut for longer.
    EXPECT_EQ(states[4]["f"].get<int64_t>(), states[3]["f"].get<int64_t>() + 1);
    EXPECT_EQ(d.Sounds("door_close_snd"), 1u);
    EXPECT_EQ(d.Sounds("door_open_snd"), 2u);
}

// ------------------------------------------------------------------ reaches

TEST(AnimatedDoor, TheInteractionDistanceFollowsThePlayersReachAndFallsBackOnTheKitsOwn) {
    // The camera looks along +Z from the player's root; the door's face is 0.05 before its
    // centre at z = 5, so the view hit lies 4.95 - z away and the player 5 - z.
    struct Case {
        const char* name;
        int distancePlayer, distanceEnemy;
        double reach, playerZ;
        float interactDistance;
        bool opens;
    };
    // A non-zero interaction distance replaces the kit's reach, and 0 leaves the kit's in force.
    // With the player at z = 1 the distance is 4 and the view hit is at 3.95. Reaches 2 and 6 give
    // 6, and the hit is within it; reaches 2 and 3 give 3, too short even though the kit's reach
    // is 10; reaches 2 and 0 give 0, so the kit's 2.5 decides, and it is too short.
    const Case cases[] = {
        {"both reaches 0: the kit's reach lets a near player use it", 0, 0, 2.5, 3, 0, true},
        {"both reaches 0: beyond the kit's reach nothing happens", 0, 0, 2.5, 2, 0, false},
        {"both reaches 0: a longer kit reach lets the same player use it", 0, 0, 3.5, 2, 0, true},
        {"a player within DistancePlayer uses DistancePlayer", 3, 2, 0.5, 2.5, 3, true},
        {"a player beyond DistancePlayer reaches as far as DistanceEnemy", 2, 6, 0.5, 1, 6, true},
        {"a player beyond DistanceEnemy too gets nothing", 2, 3, 10, 1, 3, false},
        {"a player beyond DistancePlayer with DistanceEnemy 0 has the kit's reach", 2, 0, 2.5, 1, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorGame d;
        json settings = Settings([&](json& s) {
            s["DistancePlayer"] = c.distancePlayer;
            s["DistanceEnemy"] = c.distanceEnemy;
        });
        ASSERT_TRUE(
            d.Run({Player({0, 1, c.playerZ}, c.reach), Door("Door", {0, 1, 5}, settings)}, 3));
        EXPECT_FLOAT_EQ(d.door().interactDistance, c.interactDistance);
        // The button is held for exactly one frame, so the door gets one request. The check that
        // follows looks for a door in motion, which is why little time may pass after it.
        d.g.world().input().Press("Interact");
        d.g.Step(1);
        d.g.world().input().Release("Interact");
        d.g.Step(1);
        EXPECT_EQ(!d.door().idle(), c.opens);
        EXPECT_EQ(d.Sounds(), c.opens ? 1u : 0u);
    }
}

TEST(AnimatedDoor, EveryFrameThePlayersDistanceSwitchesTheInteractionDistance) {
    DoorGame d;
    json settings = Settings([](json& s) {
        s["DistancePlayer"] = 3;
        s["DistanceEnemy"] = 7;
    });
    ASSERT_TRUE(d.Run({Player({0, 1, -20}), Door("Door", {0, 1, 5}, settings)}));
    struct Step {
        float z;
        bool near;
        float interactDistance;
    };
    // The door is at z = 5, so z = 2 is exactly 3 away and still counts as near: the limit is
    // inclusive. At z = 1.99 the distance is 3.01 and the value falls over to DistanceEnemy, 7.
    const Step steps[] = {
        {4, true, 3}, {1, false, 7}, {2, true, 3}, {1.99f, false, 7}, {-10, false, 7}};
    for (const Step& s : steps) {
        d.Place("/Player", Vec3(0, 1, s.z));
        // One frame is enough after each move, and the flag goes both ways, so nothing of an
        // earlier nearness is kept.
        d.g.Step(1);
        EXPECT_EQ(d.door().playerNear(), s.near) << "player at z = " << s.z;
        EXPECT_FLOAT_EQ(d.door().interactDistance, s.interactDistance) << "player at z = " << s.z;
    }
}

TEST(AnimatedDoor, WithSeveralPlayerObjectsTheLastListedDecidesAndWithNoneTheFlagStays) {
    struct Case {
        const char* name;
        std::vector<double> playerZs; // in list order
        bool near;
    };
    // Every listed player writes the same flag in turn, so the last one stands. With players at 4
    // and -20 the distances are 1 and 25: the first sets it to true and the second back to false.
    // With no players nothing writes it, and it keeps its initial false.
    const Case cases[] = {
        {"first near, last far", {4, -20}, false},
        {"first far, last near", {-20, 4}, true},
        {"no player objects", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorGame d;
        json objects = json::array({Door("Door", {0, 1, 5})});
        for (size_t i = 0; i < c.playerZs.size(); ++i)
            objects.push_back(Marker("P" + std::to_string(i), "Player", {0, 1, c.playerZs[i]}));
        ASSERT_TRUE(d.Run(objects, 2));
        EXPECT_EQ(d.door().listPlayer().size(), c.playerZs.size());
        EXPECT_EQ(d.door().playerNear(), c.near);
        // The expected values are the default reaches: 3 for a near player, and otherwise the
        // enemy's 2.
        EXPECT_FLOAT_EQ(d.door().interactDistance, c.near ? 3.0f : 2.0f);
    }
}

// ------------------------------------------------------------------ trigger kind

TEST(AnimatedDoor, ATriggerEntryThatFailsAnyOfItsTestsDoesNothing) {
    struct Case {
        const char* name;
        const char* kind;
        int distancePlayer;
        const char* enterTag;
        bool handler;
        bool enterIsCurrent; // the entering collider is its handler's current interactable's
        bool opens;
    };
    // The first row passes every test and the others each break a condition of it. Without that
    // row, a door that never opened would satisfy all the rest.
    const Case cases[] = {
        {"a player walking in while near opens it", "Trigger", 3, "Player", true, false, true},
        {"no listed player within DistancePlayer", "Trigger", 0, "Player", true, false, false},
        {"the normal kind", "Normal", 3, "Player", true, false, false},
        {"a tag that is not a recipient", "Trigger", 3, "Visitor", true, false, false},
        {"a recipient without a player event handler (an enemy)", "Trigger", 3, "Enemy", false,
         false, false},
        {"the entering collider is the current interactable's", "Trigger", 3, "Player", true, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorGame d;
        json settings = Settings([&](json& s) {
            s["interactType"] = c.kind;
            s["DistancePlayer"] = c.distancePlayer;
            s["EnemyTag"][0]["OpenDoor"] = false; // only the trigger may move it
        });
        // The enterer has a body and a collider of its own so that the physics can report an
        // entry. It waits at z = -10, clear of the door, so that the entry happens when the test
        // says so and not at load.
        json enterer = {
            {"name", "Enterer"},
            {"tag", c.enterTag},
            {"position", {0, 1, -10}},
            {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                        {{"type", "BoxCollider"}, {"size", {0.2, 0.2, 0.2}}}})}};
        if (c.handler) enterer["components"].push_back({{"type", "PlayerEventHandler"}});
        // The plain Interactable gives the handler something on the enterer's own object to hold
        // as current, which is the situation the last row needs.
        if (c.enterIsCurrent) enterer["components"].push_back({{"type", "Interactable"}});
        // A listed player standing near the door without a collider of its own.
        ASSERT_TRUE(d.Run({Door("Door", {0, 1, 5}, settings, true, {3, 2, 3}),
                           Marker("Watcher", "Player", {0, 1, 3.5}), enterer},
                          2))
            << d.g.ProblemText();
        // The current interactable is set by hand after the scene has started and before the move,
        // so it is already in place when the entry is reported.
        if (c.enterIsCurrent)
            d.g.Get<PlayerEventHandler>("/Enterer")
                .SetCurrentInteractable(&d.g.Get<Interactable>("/Enterer"));
        d.Place("/Enterer", Vec3(0, 1, 5.5));
        d.g.Step(3);
        EXPECT_EQ(d.Sounds(), c.opens ? 1u : 0u);
        EXPECT_EQ(d.door().idle(), !c.opens);
    }
}

TEST(AnimatedDoor, EachEntryOfThePlayerIntoATriggerDoorTogglesIt) {
    DoorGame d;
    json settings = Settings([](json& s) { s["interactType"] = "Trigger"; });
    ASSERT_TRUE(d.Run({Player({0, 1, -10}), Door("Door", {0, 1, 5}, settings, true, {3, 2, 3})}));
    d.Place("/Player", Vec3(0, 1, 4));
    d.g.Step(2);
    // An entry records the player just as TryInteract does, here with no button pressed.
    EXPECT_EQ(d.door().lastPlayer(), d.player());
    d.Place("/Player", Vec3(0, 1, -10)); // out again before the move ends
    // Had the player stayed inside, the collider coming back at the end of the move would have
    // counted as another entry, and the door would have begun to close by itself.
    d.g.StepSeconds(1.2);
    EXPECT_FALSE(d.door().shut());
    d.Place("/Player", Vec3(0, 1, 4));
    d.g.Step(2);
    d.Place("/Player", Vec3(0, 1, -10));
    d.g.StepSeconds(1.2);
    EXPECT_TRUE(d.door().shut());
    EXPECT_EQ(d.States(), (std::vector<std::string>{"opening", "open", "closing", "shut"}));
}

TEST(AnimatedDoor, APlayerStandingInATriggerDoorWhenTheSceneLoadsOpensItAtAnyFrameRate) {
    json settings = Settings([](json& s) { s["interactType"] = "Trigger"; });
    // The player already stands inside the door's volume, so no movement causes the entry. The
    // first overlap found after the load must count as one.
    const json scene = {Player({0, 1, 4}), Door("Door", {0, 1, 5}, settings, true, {3, 2, 3})};
    for (double dt : {1.0 / 30, 1.0 / 60}) {
        // The scene is reached in two ways: as the first scene of the game, and through a load
        // from a running menu, where physics and timing are already under way when the door
        // appears.
        for (bool loaded : {false, true}) {
            SCOPED_TRACE(std::to_string(1 / dt) + " fps" + (loaded ? ", after a load" : ""));
            DoorGame d;
            d.g.Scene("Menu", json::array({{{"name", "Title"}}}));
            d.g.Scene("S", scene);
            ASSERT_TRUE(d.g.Start(loaded ? "Menu" : "S")) << d.g.ProblemText();
            if (loaded) {
                d.g.Step(2, dt);
                d.g.world().scenes().LoadSceneAsync("S");
                d.g.Step(1, dt);
            }
            d.g.Step(3, dt);
            // Exactly one state is expected: a missed entry would leave the list empty, and a
            // second one must not disturb the move.
            EXPECT_EQ(d.States(), (std::vector<std::string>{"opening"}));
        }
    }
}

TEST(AnimatedDoor, APlayerStayingInATriggerDoorEntersAgainWhenItsColliderComesBack) {
    // The collider is off during a move, which ends the player's stay; switched on again it
    // finds the player inside, and that is a new entry.
    DoorGame d;
    json settings = Settings([](json& s) { s["interactType"] = "Trigger"; });
    ASSERT_TRUE(d.Run({Player({0, 1, -10}), Door("Door", {0, 1, 5}, settings, true, {3, 2, 3})}));
    d.Place("/Player", Vec3(0, 1, 4));
    // The player does not move again after this. The 0.2 s beyond the opening is enough for the
    // collider to return, for the entry to be reported and for the closing to begin, but not for
    // it to finish.
    d.g.StepSeconds(kOpenLength + 0.2);
    EXPECT_EQ(d.States(), (std::vector<std::string>{"opening", "open", "closing"}));
}

// ------------------------------------------------------------------ start-up

TEST(AnimatedDoor, StartUpAppendsItsTagsAndLeavesTheColliderAsTheSceneMadeIt) {
    DoorGame d;
    json settings = Settings([](json& s) {
        s["interactType"] = "Trigger";
        s["recipientTags"] = {"Guest"};
        s["EnemyTag"] = json::array({{{"EnemyTagStr", "Enemy"}}, {{"EnemyTagStr", "Monster"}}});
    });
    ASSERT_TRUE(d.Run({Door("Door", {0, 1, 5}, settings), Marker("M1", "Monster", {9, 9, 9}),
                       Marker("E1", "Enemy", {9, 9, 9}), Marker("M2", "Monster", {9, 9, 9})}));
    // The tag from the scene keeps its place at the front; the player's tag comes next, and then
    // the enemy groups in their listed order.
    EXPECT_EQ(d.door().recipientTags,
              (std::vector<std::string>{"Guest", "Player", "Enemy", "Monster"}));
    // Even for the trigger kind, start-up does not turn the collider into a trigger. The scene has
    // to make it one, as the other trigger tests do.
    EXPECT_FALSE(d.g.Get<BoxCollider>("/Door").isTrigger);
    // The lists follow the order of the groups, not of the scene: E1 stands between the two
    // monsters there but has a list to itself, and M2 comes second in the monsters' list.
    ASSERT_EQ(d.door().listEnemy().size(), 2u) << "one list per enemy group";
    EXPECT_EQ(d.door().listEnemy()[0].size(), 1u);
    EXPECT_EQ(d.door().listEnemy()[1].size(), 2u);
    EXPECT_EQ(d.door().listEnemy()[1][1].Get(), &d.g.Obj("/M2"));
}

TEST(AnimatedDoor, ObjectsTaggedOrCreatedAfterStartUpAreIgnored) {
    DoorGame d;
    // Two frames run before any tag is changed, so start-up has certainly passed. All three
    // objects then stand one unit from the door, and distance cannot be why they are ignored.
    ASSERT_TRUE(d.Run({Door("Door", {0, 1, 5}), Marker("Bystander", "Untagged", {0, 1, 6}),
                       Marker("Stranger", "Untagged", {0, 1, 4})},
                      2));
    d.g.Obj("/Bystander").SetTag("Enemy");
    d.g.Obj("/Stranger").SetTag("Player");
    GameObject& late = d.g.world().CreateObject("Late");
    late.SetTag("Enemy");
    late.transform().SetPosition(Vec3(1, 1, 5));
    d.g.StepSeconds(2);
    EXPECT_EQ(d.Sounds(), 0u);
    EXPECT_TRUE(d.door().shut());
    EXPECT_TRUE(d.door().listPlayer().empty());
    EXPECT_FALSE(d.door().playerNear());
}

TEST(AnimatedDoor, AListedEnemyRemovedSinceStartUpIsReportedEveryFrameAndEndsThatFramesCheck) {
    DoorGame d;
    json settings = Settings([](json& s) {
        s["EnemyTag"] = json::array({{{"EnemyTagStr", "Enemy"}, {"OpenDoor", true}},
                                     {{"EnemyTagStr", "Monster"}, {"OpenDoor", true}}});
    });
    ASSERT_TRUE(d.Run({Door("Door", {0, 1, 5}, settings), Marker("Gone", "Enemy", {30, 1, 5}),
                       Marker("Near", "Enemy", {30, 1, 5}), Marker("Beast", "Monster", {30, 1, 5})},
                      2));
    d.g.world().Destroy(d.g.Obj("/Gone"));
    d.g.Step(1); // removed at the end of this frame
    // Destroy() leaves the object usable until the frame ends, so the check of this frame still
    // passes over it without a report.
    EXPECT_EQ(d.g.log().CountOf(LogLevel::Info, kRemovedText), 0);
    // Near comes after Gone in the same group, and Beast is in a later group. Both are one unit
    // away and allowed to open, so silence proves that the check stops at the removed object and
    // skips the remaining groups too.
    d.Place("/Near", Vec3(0, 1, 6));
    d.Place("/Beast", Vec3(0, 1, 4));
    d.g.Step(10);
    // Ten frames give ten reports: the dead entry stays in the list and stops the check anew every
    // frame. The reports are logged as information, not as errors.
    EXPECT_EQ(d.g.log().CountOf(LogLevel::Info, kRemovedText), 10);
    EXPECT_EQ(d.g.log().CountLevel(LogLevel::Error), 0);
    EXPECT_EQ(d.Sounds(), 0u);
    EXPECT_TRUE(d.door().shut());
    // The player side goes on: the interaction distance is still rewritten.
    EXPECT_FLOAT_EQ(d.door().interactDistance, 2.0f);
}

TEST(AnimatedDoor, MoreThanAThousandEnemyGroupsIsReportedAsASceneErrorAtStartUp) {
    DoorGame d;
    json settings = Settings([](json& s) {
        s["EnemyTag"] = json::array();
        // The groups run from Group0 to Group1000, so Group1000 is the 1001st and the one that
        // gets no slot.
        for (int i = 0; i < 1001; ++i)
            s["EnemyTag"].push_back(
                {{"EnemyTagStr", "Group" + std::to_string(i)}, {"OpenDoor", true}});
    });
    ASSERT_TRUE(d.Run({Door("Door", {0, 1, 5}, settings), Marker("Last", "Group1000", {0, 1, 5}),
                       Marker("First", "Group0", {30, 1, 5})},
                      3));
    // Three frames have run and there is one error, so the report belongs to start-up and is not
    // repeated by the checks.
    ASSERT_EQ(d.g.log().CountLevel(LogLevel::Error), 1);
    const std::string text = d.FirstError();
    EXPECT_THAT(text, ::testing::HasSubstr("/Door"));
    EXPECT_THAT(text, ::testing::HasSubstr("1001 enemy groups"));
    EXPECT_EQ(d.Sounds(), 0u) << "group 1001 has no slot, so its enemy is not seen";
    // The limit cuts off the surplus and does not disable the check: an enemy of the first group
    // that steps to one unit away still opens the door in the next frame.
    d.Place("/First", Vec3(0, 1, 6));
    d.g.Step(1);
    EXPECT_EQ(d.Sounds(), 1u) << "the first thousand groups still work";
}

TEST(AnimatedDoor, ADoorMissingAPartItNeedsSaysWhatAndStaysPut) {
    struct Case {
        const char* name;
        std::function<void(json&)> change; // on the door's object
        const char* mentions;
    };
    // The numbers are positions in the component list that Door() builds: 0 the BoxCollider, 1 the
    // AudioSource, 2 the Animation and 3 the door script. A change of that order must be carried
    // over here, or the wrong part is removed.
    const Case cases[] = {
        {"no Animation", [](json& o) { o["components"].erase(2); }, "an Animation component"},
        {"no AudioSource", [](json& o) { o["components"].erase(1); }, "an AudioSource"},
        {"no BoxCollider", [](json& o) { o["components"].erase(0); }, "a BoxCollider"},
        {"no opening clip",
         [](json& o) { o["components"][3]["_Animation"].erase("OpenAnimation"); },
         "_Animation.OpenAnimation"},
        {"a clip the Animation does not hold",
         [](json& o) { o["components"][2]["clips"] = {"door_open"}; },
         "clip 'door_close' in the Animation's clips"},
        {"no closing sound", [](json& o) { o["components"][3]["Audio"].erase("CloseAuido"); },
         "Audio.CloseAuido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorGame d;
        json door = Door("Door", {0, 1, 5});
        c.change(door);
        ASSERT_TRUE(d.Run({Player({0, 1, 0}), door})) << d.g.ProblemText();
        // Exactly one error is expected for one missing part, so the named part is the whole
        // complaint and is not buried among others that follow from it.
        ASSERT_EQ(d.g.log().CountLevel(LogLevel::Error), 1);
        EXPECT_THAT(d.FirstError(), ::testing::HasSubstr("/Door"));
        EXPECT_THAT(d.FirstError(), ::testing::HasSubstr(c.mentions));
        // The call still answers true, which shows that the door counts as started although it
        // cannot move.
        EXPECT_TRUE(d.Interact());
        d.g.StepSeconds(1.5);
        // The flags are read one by one because ExpectState() also reads the BoxCollider, which
        // one of the cases has removed.
        EXPECT_TRUE(d.door().shut());
        EXPECT_TRUE(d.door().idle());
        EXPECT_EQ(d.Sounds(), 0u);
    }
}

} // namespace
