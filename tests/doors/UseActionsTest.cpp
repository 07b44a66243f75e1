// Uses of things in a level: aimed at with Interact or walked into, running their bindings in
// order, held shut by a Lua condition of the dialogue variables, showing a note for a while,
// and counted once where the scene says so.
#include "doors/UseActions.h"
#include "DoorScenes.h"
#include "kits/talkwork/KitScenes.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// TestGame takes a single registration function, and these scenes need both sets: the player with
// its interactor, and the kit that holds the variables and runs the Lua.
void RegisterUses(Registry& r) {
    RegisterDoors(r);
    RegisterKits(r);
}

// A binding that runs `code` through the kit object's RunLua operation; it needs the object that
// StartScene() adds to the scene.
json Lua(const std::string& code) {
    return {{"target", "/Talkwork"}, {"op", "RunLua"}, {"arg", code}};
}

// A lever 1.5 m in front of the player's eyes, held shut until Alert is set; a use counts
// visits twice (both bindings, in order) and shows the note; a refused one shows the lock.
json Lever(json extra = json::object()) {
    // The two onUse steps give a different number in each order: from 0, adding and then
    // multiplying gives 10, the reverse gives 1.
    json use = {{"type", "UseActions"},
                {"condition", "Variable['Alert'] == true"},
                {"onUse", json::array({Lua("Variable['Visits'] = Variable['Visits'] + 1"),
                                       Lua("Variable['Visits'] = Variable['Visits'] * 10")})},
                {"onRefused", json::array({Lua("Variable['Mood'] = 'cross'")})},
                {"show", "/Note"},
                {"showRefused", "/Locked"},
                {"showSeconds", 1}};
    // Replaces whole top-level settings and keeps the others, so a test that passes only an empty
    // condition still has both bindings and the note.
    use.update(extra);
    return {
        {"name", "Lever"},
        {"position", {0, 0, 1.5}},
        {"components", json::array({{{"type", "BoxCollider"}, {"size", {0.4, 0.4, 0.4}}}, use})}};
}

// Adds what a lever relies on: the database, the kit, a player at the origin looking along +Z, and
// the two objects named by `show` and `showRefused`. The lever's near face is at 1.3, within the
// player's default reach of 2.5.
bool StartScene(TestGame& g, json objects) {
    AddDatabase(g);
    objects.push_back(KitObject());
    objects.push_back(Player({0, 0, 0}));
    objects.push_back({{"name", "Note"}});
    objects.push_back({{"name", "Locked"}});
    g.Scene("Hall", objects);
    return g.Start();
}

// The release gets a step of its own, so that a second call is a new press and not the same button
// still held.
void Interact(TestGame& g) {
    ApplyInput(g, {{"press", "Interact"}});
    g.Step();
    ApplyInput(g, {{"release", "Interact"}});
    g.Step();
}

} // namespace

TEST(UseActions, AConditionHoldsTheUseShutUntilItHoldsThenTheBindingsRunInOrder) {
    TestGame g(RegisterUses);
    ASSERT_TRUE(StartScene(g, json::array({Lever()}))) << g.ProblemText();
    g.Step(2);
    EXPECT_FALSE(g.Obj("/Note").activeSelf()) << "what a use shows starts hidden";
    EXPECT_FALSE(g.Obj("/Locked").activeSelf());

    Interact(g);
    EXPECT_EQ(g.Count("use", {{"obj", "/Lever"}, {"allowed", false}}), 1u);
    EXPECT_EQ(Var(g, "Visits").AsNumber(), 0) << "a refused use runs none of its bindings";
    EXPECT_EQ(Var(g, "Mood").AsText(), "cross") << "but its refusal bindings";
    EXPECT_TRUE(g.Obj("/Locked").activeSelf());
    EXPECT_FALSE(g.Obj("/Note").activeSelf());
    g.StepSeconds(1.1);
    EXPECT_FALSE(g.Obj("/Locked").activeSelf()) << "hidden again after showSeconds";

    // The scene isn't restarted: the condition is evaluated again at the next use and now holds.
    ASSERT_TRUE(Kit(g).RunText("Variable['Alert'] = true"));
    Interact(g);
    EXPECT_EQ(Var(g, "Visits").AsNumber(), 10) << "(0 + 1) * 10: both bindings, in order";
    EXPECT_TRUE(g.Obj("/Note").activeSelf());
    Interact(g);
    // Goes on from the stored 10: (10 + 1) * 10.
    EXPECT_EQ(Var(g, "Visits").AsNumber(), 110) << "not once: every use counts";
}

TEST(UseActions, OnceCountsTheFirstUseThatGoesAheadAndALaterShowKeepsItsFullTime) {
    TestGame g(RegisterUses);
    ASSERT_TRUE(StartScene(g, json::array({Lever({{"once", true}, {"condition", ""}})})))
        << g.ProblemText();
    g.Step(2);
    Interact(g);
    g.StepSeconds(0.5);
    Interact(g);
    Interact(g);
    EXPECT_EQ(Var(g, "Visits").AsNumber(), 10);
    // The filter leaves out `allowed`, so a later use traced as refused would be counted too.
    EXPECT_EQ(g.Count("use", {{"obj", "/Lever"}}), 1u) << "later uses do nothing at all";
    // About 1.1 s after the first use, the note's one second is over. Had the uses at 0.5 s shown
    // it again, it would still be on.
    g.StepSeconds(0.6);
    EXPECT_FALSE(g.Obj("/Note").activeSelf());
}

TEST(UseActions, AShowRestartedBeforeItEndsIsHiddenByTheLatestWaitOnly) {
    TestGame g(RegisterUses);
    ASSERT_TRUE(StartScene(g, json::array({Lever({{"condition", ""}})}))) << g.ProblemText();
    g.Step(2);
    Interact(g);
    g.StepSeconds(0.7);
    Interact(g); // shows again 0.7 s into the first show
    // The first show would end at 1.0 s and the second at 1.7 s. This check falls at about 1.2 s,
    // between the two, and the last one at about 1.8 s, after both.
    g.StepSeconds(0.5);
    EXPECT_TRUE(g.Obj("/Note").activeSelf()) << "the first wait ended, but a later show is on";
    g.StepSeconds(0.6);
    EXPECT_FALSE(g.Obj("/Note").activeSelf());
}

TEST(UseActions, WalkingIntoATriggerUsesItForThePlayerOnlyAndABindingCanUseItToo) {
    TestGame g(RegisterUses);
    // The zone reaches from z = 5 to z = 7, so the player at the origin and the ghoul at x = 5
    // both start outside it. It has no condition, so a use by the player goes ahead.
    json zone = {{"name", "Stairs"},
                 {"position", {0, 0, 6}},
                 {"components",
                  json::array({{{"type", "BoxCollider"}, {"size", {2, 2, 2}}, {"isTrigger", true}},
                               {{"type", "UseActions"},
                                {"interactType", "Trigger"},
                                {"onUse", json::array({Lua("Variable['Visits'] = 7")})}}})}};
    // The ghoul has a kinematic body and a capsule like the player's, so what sets it apart is
    // being no player, not a lack of physics parts.
    json ghoul = {{"name", "Ghoul"},
                  {"tag", "Enemy"},
                  {"position", {5, 0, 0}},
                  {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                              {{"type", "CapsuleCollider"}}})}};
    ASSERT_TRUE(StartScene(g, json::array({zone, ghoul}))) << g.ProblemText();
    g.Step(2);
    ApplyInput(g, {{"teleport", {{"object", "/Ghoul"}, {"position", {0, 0, 6}}}}});
    g.Step(5);
    EXPECT_EQ(g.Count("use"), 0u) << "an enemy walking in is no player";
    ApplyInput(g, {{"teleport", {{"object", "/Player"}, {"position", {0, 0, 6}}}}});
    g.Step(5);
    // Exactly one use, although the player stays inside for several steps: entering counts,
    // standing there doesn't.
    EXPECT_EQ(g.Count("use", {{"obj", "/Stairs"}, {"allowed", true}}), 1u);
    EXPECT_EQ(Var(g, "Visits").AsNumber(), 7);

    // Reset first, so that the 7 below can only come from the operation's own run of the binding.
    ASSERT_TRUE(Kit(g).RunText("Variable['Visits'] = 0"));
    ApplyInput(g, {{"call", {{"object", "/Stairs"}, {"op", "Use"}}}});
    EXPECT_EQ(Var(g, "Visits").AsNumber(), 7) << "the Use operation runs the same use";
}
