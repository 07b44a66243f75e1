// The shooter kit's interaction side in small scenes: the interactable base's start-up and
// registration, the interactor's view test and reach, the interact button, crosshair and
// prompt, the base's trigger entry, and what a player without camera or handler is told.
#include "host/Physics.h"
#include "kits/shooter/Interactable.h"
#include "kits/shooter/Interactor.h"
#include "kits/shooter/PlayerEventHandler.h"
#include "kits/shooter/ShooterInteraction.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// An interactable that answers as its scene says and counts what the kit asks of it.
class Lever : public Interactable {
    GLOAM_COMPONENT(Lever)
public:
    // What TryInteract returns. A scene can set it, which lets the tests play both an accepted and
    // a refused use.
    bool answer = true;
    int uses = 0;
    int finished = 0;
    PlayerEventHandler* usedBy = nullptr;
    void Visit(SettingsVisitor& v) override {
        // The base reads its own settings here. Without this call a Lever would ignore
        // interactType, recipientTags, promptText and the rest of what the scenes give it.
        Interactable::Visit(v);
        v("answer", answer);
    }
    bool TryInteract(PlayerEventHandler* player) override {
        // The call is counted whatever the answer, so uses is the number of attempts, refused ones
        // included.
        ++uses;
        usedBy = player;
        return answer;
    }
    void FinishInteraction() override { ++finished; }
};

// The plain Interactable is added beside the Lever because one test places the base class itself
// in a scene.
void Register(Registry& r) {
    RegisterShooterInteraction(r);
    r.Add<Interactable>();
    r.Add<Lever>();
}

// The player: handler on the root, a kinematic capsule, the camera child with the interactor.
json Player(double z, json interactor = json::object(), bool handler = true,
            const char* cameraTag = "MainCamera") {
    // The given settings are laid over this bare entry, so a test names only what it wants to
    // differ from the component's defaults.
    json i = {{"type", "Interactor"}};
    for (auto& [k, v] : interactor.items())
        i[k] = v;
    // The body is kinematic, so the player stays where a test puts its transform and does not fall
    // between frames.
    json comps = json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                              {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.8}}});
    // Left out only for the test of a player that lacks its handler.
    if (handler) comps.push_back({{"type", "PlayerEventHandler"}});
    return {{"name", "Player"},
            {"tag", "Player"},
            {"position", {0, 1, z}},
            {"components", comps},
            {"children", json::array({{{"name", "Camera"},
                                       {"tag", cameraTag},
                                       {"components", json::array({{{"type", "Camera"}}, i})}}})}};
}

// A lever 1 x 1 x 0.2 centred at z = 5: its face lies at z = 4.9.
json LeverAt(double z, json settings = json::object(), bool trigger = false) {
    // The trigger argument sets only the collider's starting state. The trigger kinds turn it on
    // themselves at start-up, so most tests leave it false.
    json l = {{"type", "Lever"}};
    for (auto& [k, v] : settings.items())
        l[k] = v;
    return {{"name", "Lever"},
            {"position", {0, 1, z}},
            {"components",
             json::array(
                 {{{"type", "BoxCollider"}, {"size", {1, 1, 0.2}}, {"isTrigger", trigger}}, l})}};
}

// Wraps a game with the interaction kit registered. The accessors look objects up by fixed paths,
// so they work only after Run() and only in scenes built with Player() and LeverAt().
struct KitGame {
    TestGame g{Register};
    KitGame() {
        // The two textures must exist before the scene starts, since the crosshair settings refer
        // to them by name.
        g.Asset("textures", "dot", json::object()).Asset("textures", "hand", json::object());
    }
    // Returns false without stepping when the game does not start. The frames that follow give the
    // interactor time to look and set the current interactable before a test checks it.
    bool Run(json objects, int frames = 2) {
        g.Scene("S", std::move(objects));
        if (!g.Start()) return false;
        g.Step(frames);
        return true;
    }
    Lever& lever() { return g.Get<Lever>("/Lever"); }
    PlayerEventHandler& handler() { return g.Get<PlayerEventHandler>("/Player"); }
    Interactor& interactor() { return g.Get<Interactor>("/Player/Camera"); }
    // A whole press: one frame with the button down and one with it up, so that a later call is a
    // new press.
    void Press() {
        g.world().input().Press("Interact");
        g.Step(1);
        g.world().input().Release("Interact");
        g.Step(1);
    }
};

// ------------------------------------------------------------------ the base

TEST(Interactable, StartUpAddsTheDefaultRecipientAndTurnsTheColliderIntoATriggerForTriggerKinds) {
    // Each case pairs a kind with the collider state expected after start-up.
    struct Case {
        const char* kind;
        bool trigger;
    };
    for (const Case& c :
         {Case{"Normal", false}, Case{"Trigger", true}, Case{"CollisionTrigger", true}}) {
        SCOPED_TRACE(c.kind);
        KitGame k;
        ASSERT_TRUE(k.Run({LeverAt(5, {{"interactType", c.kind}, {"recipientTags", {"Guest"}}})}))
            << k.g.ProblemText();
        // The default recipient is added after the scene's own tags and does not replace them.
        EXPECT_EQ(k.lever().recipientTags, (std::vector<std::string>{"Guest", "Player"}));
        // LeverAt() made this collider solid, so a true here can only come from the start-up step.
        EXPECT_EQ(k.g.Get<BoxCollider>("/Lever").isTrigger, c.trigger);
    }
}

TEST(Interactable, TheDefaultsAreThoseAPlainInteractableIsCreatedWith) {
    // This one is built directly, outside any world, so the values are those of the class itself
    // with no scene settings or start-up step applied. That is why recipientTags is still empty
    // here.
    Interactable i;
    EXPECT_EQ(i.interactType, InteractType::Normal);
    EXPECT_TRUE(i.recipientTags.empty());
    EXPECT_EQ(i.interactDistance, 0.0f);
    EXPECT_EQ(i.crosshair, nullptr);
    EXPECT_EQ(i.promptText, "");
    EXPECT_EQ(i.promptDelay, 2.0f);
    EXPECT_FALSE(i.TryInteract(nullptr));
}

TEST(Interactable, EnablingRegistersWithItsPlayerOnlyWhenItHasOne) {
    KitGame k;
    json bare = {{"name", "Bare"}, {"components", json::array({{{"type", "Interactable"}}})}};
    // A player with a handler is in the scene, yet the bare interactable has not been given it. It
    // must not find and register with one by itself.
    ASSERT_TRUE(k.Run({Player(0), bare}));
    auto& i = k.g.Get<Interactable>("/Bare");
    i.SetEnabled(false);
    i.SetEnabled(true);
    EXPECT_EQ(k.handler().registeredCount(), 0u) << "no player of its own";

    // Setting the player only stores it. Registration happens when the component is enabled, so it
    // has to be switched off and on again to take effect.
    i.SetPlayer(&k.handler());
    EXPECT_FALSE(k.handler().IsRegistered(i)) << "takes effect at the next enable";
    i.SetEnabled(false);
    i.SetEnabled(true);
    EXPECT_TRUE(k.handler().IsRegistered(i));
    i.SetEnabled(false);
    EXPECT_FALSE(k.handler().IsRegistered(i));
    i.SetEnabled(true);
    // Switching off the whole object must unregister too, as disabling the component does, or the
    // handler would keep an entry for something inactive.
    k.g.Obj("/Bare").SetActive(false);
    EXPECT_EQ(k.handler().registeredCount(), 0u);
}

TEST(Interactable, TheBasesTriggerEntryUsesItForARecipientWhoseRootHasAPlayerEventHandler) {
    struct Case {
        const char* kind;
        const char* tag;
        bool handler;
        int uses;
    };
    // The first two rows meet every condition. Each of the other three breaks just one of them:
    // the kind, the recipient's tag, or the handler on the root.
    const Case cases[] = {{"Trigger", "Player", true, 1},
                          {"CollisionTrigger", "Player", true, 1},
                          {"Normal", "Player", true, 0},
                          {"Trigger", "Visitor", true, 0},
                          {"Trigger", "Player", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " kind, " + c.tag + (c.handler ? " with" : " without") +
                     " handler");
        KitGame k;
        // The walker starts at z = -10, far from the lever at z = 5, so the overlap begins only
        // when the test moves it.
        json walker = {
            {"name", "Walker"},
            {"tag", c.tag},
            {"position", {0, 1, -10}},
            {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                        {{"type", "SphereCollider"}, {"radius", 0.2}}})}};
        if (c.handler) walker["components"].push_back({{"type", "PlayerEventHandler"}});
        // The collider is made a trigger even for the Normal kind. The walker thus enters a
        // trigger volume in every row, and a count of 0 is due to the kind and not to a solid
        // collider.
        ASSERT_TRUE(k.Run({LeverAt(5, {{"interactType", c.kind}}, true), walker}));
        k.g.Obj("/Walker").transform().SetPosition(Vec3(0, 1, 5));
        // Three frames let physics notice the overlap. The walker stays inside all that time, so a
        // count of 1 also shows that only the entry is acted on.
        k.g.Step(3);
        EXPECT_EQ(k.lever().uses, c.uses);
        if (c.uses) {
            EXPECT_EQ(k.lever().usedBy, &k.g.Get<PlayerEventHandler>("/Walker"));
        }
    }
}

// ------------------------------------------------------------------ the interactor

TEST(Interactor, AnInteractableBecomesCurrentWhenTheViewHitIsNearerThanItsDistanceOrTheKitsReach) {
    // The view hit lies 4.9 - z away.
    struct Case {
        const char* name;
        float interactDistance, reach;
        double playerZ;
        bool current;
    };
    // An interactDistance of 0 hands the decision to the interactor's reach, and any other value
    // replaces it, longer or shorter. From z = 3 the hit is 1.9 away, inside 2.5; from z = 2 it is
    // 2.9, outside. From z = 1.5 it is 3.4, inside the lever's own 4 although the reach is 1. From
    // z = 2.85 it is 2.05, just past 2.
    const Case cases[] = {
        {"distance 0, within the kit's reach", 0, 2.5f, 3, true},
        {"distance 0, beyond the kit's reach", 0, 2.5f, 2, false},
        {"its own distance reaches farther than the kit's", 4, 1, 1.5, true},
        {"its own distance is shorter than the kit's", 1, 10, 2, false},
        {"a hit just beyond its distance", 2, 10, 2.85, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitGame k;
        ASSERT_TRUE(k.Run({Player(c.playerZ, {{"reach", c.reach}}),
                           LeverAt(5, {{"interactDistance", c.interactDistance}})}));
        EXPECT_EQ(k.handler().currentInteractable() == &k.lever(), c.current);
    }
}

TEST(Interactor, LookingAwayClearsTheCurrentInteractableAndEndsItsInteraction) {
    KitGame k;
    ASSERT_TRUE(k.Run({Player(3), LeverAt(5)}));
    ASSERT_EQ(k.handler().currentInteractable(), &k.lever());
    // The player's yaw carries the camera child with it, so the view now points along +X and
    // misses the lever.
    k.g.Obj("/Player").transform().SetEulerAngles(Vec3(0, 90, 0));
    k.g.Step(1);
    EXPECT_EQ(k.handler().currentInteractable(), nullptr);
    // Losing the view ends the interaction even though the lever was never used.
    EXPECT_EQ(k.lever().finished, 1);
    auto changes = k.g.Events("shooter.interactable", {{"obj", "/Player"}});
    // One line is written when the lever comes into view and one when it leaves, the second with a
    // null target. Frames with no change write nothing.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]["target"], "/Lever");
    EXPECT_TRUE(changes[1]["target"].is_null());
}

TEST(Interactor, TheInteractButtonUsesANormalInteractableOncePerPressAndNeverATriggerOne) {
    struct Case {
        const char* kind;
        int uses;
    };
    // The trigger kinds are used by walking into them, so the button must leave them alone even
    // when they are in view.
    for (const Case& c : {Case{"Normal", 1}, Case{"Trigger", 0}, Case{"CollisionTrigger", 0}}) {
        SCOPED_TRACE(c.kind);
        KitGame k;
        // The view is let through to trigger volumes so that every kind can be in view.
        ASSERT_TRUE(
            k.Run({Player(3, {{"hitTriggers", true}}), LeverAt(5, {{"interactType", c.kind}})}));
        // Being current is checked first, so that a count of 0 below is owed to the kind and not
        // to a view that missed.
        ASSERT_EQ(k.handler().currentInteractable(), &k.lever());
        k.g.world().input().Press("Interact");
        k.g.Step(10); // held: one use
        k.g.world().input().Release("Interact");
        k.g.Step(1);
        EXPECT_EQ(k.lever().uses, c.uses);
        if (c.uses) {
            EXPECT_EQ(k.lever().usedBy, &k.handler());
        }
    }
}

TEST(Interactor, ByDefaultTheViewPassesThroughTriggerVolumes) {
    KitGame k;
    // The zone spans z = 3.75 to 4.25, between the player at 3 and the lever's face at 4.9, and is
    // wide enough to cross the line of view. A view stopped by triggers would never reach the
    // lever.
    json zone = {
        {"name", "Zone"},
        {"position", {0, 1, 4}},
        {"components",
         json::array({{{"type", "BoxCollider"}, {"size", {3, 3, 0.5}}, {"isTrigger", true}}})}};
    ASSERT_TRUE(k.Run({Player(3), zone, LeverAt(5)}));
    EXPECT_EQ(k.handler().currentInteractable(), &k.lever());
}

TEST(Interactor, AUseThatTookPlaceResetsTheCrosshairAndARefusedOneLeavesIt) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "TryInteract answers true" : "TryInteract answers false");
        KitGame k;
        ASSERT_TRUE(k.Run({Player(3, {{"defaultCrosshair", "dot"}}),
                           LeverAt(5, {{"crosshair", "hand"}, {"answer", answer}})}));
        // The pointer is checked with ASSERT because the next line reads through it.
        ASSERT_NE(k.interactor().crosshair(), nullptr);
        EXPECT_EQ(k.interactor().crosshair()->name, "hand");
        k.Press();
        ASSERT_NE(k.interactor().crosshair(), nullptr);
        // The lever is still in view after the press, so going back to "dot" comes from the
        // accepted use and not from looking away.
        EXPECT_EQ(k.interactor().crosshair()->name, answer ? "dot" : "hand");
        auto lines = k.g.Events("shooter.crosshair");
        // An accepted use gives two lines, "hand" on sight and "dot" after the use. A refused one
        // changes nothing and so adds no line.
        ASSERT_EQ(lines.size(), answer ? 2u : 1u);
        EXPECT_EQ(lines.back()["texture"], answer ? "dot" : "hand");
    }
}

TEST(Interactor, ThePromptShowsAfterItsDelayInViewAndHidesWhenTheViewLeaves) {
    KitGame k;
    // Only one frame is run here, so that hardly any of the 0.5 s delay has passed before the
    // timed steps begin.
    ASSERT_TRUE(k.Run({Player(3), LeverAt(5, {{"promptText", "Pull"}, {"promptDelay", 0.5}})}, 1));
    // The checks fall a little after 0.4 and 0.6 seconds in view, on either side of the delay.
    k.g.StepSeconds(0.4);
    EXPECT_FALSE(k.interactor().promptShown());
    k.g.StepSeconds(0.2);
    EXPECT_TRUE(k.interactor().promptShown());
    // The player still faces the lever, but the hit is now 14.9 away and out of reach, which hides
    // the prompt as looking aside would.
    k.g.Obj("/Player").transform().SetPosition(Vec3(0, 1, -10));
    k.g.Step(1);
    EXPECT_FALSE(k.interactor().promptShown());
    auto lines = k.g.Events("shooter.prompt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["text"], "Pull");
    EXPECT_EQ(lines[0]["shown"], true);
    EXPECT_EQ(lines[1]["shown"], false);
}

TEST(Interactor, APlayerWithoutAMainCameraOrAnEventHandlerIsToldOnceWhatToAdd) {
    struct Case {
        const char* name;
        json player;
        const char* mentions;
    };
    // Each player lacks one thing. The first has a camera with another tag, the second has no
    // handler on its root.
    const Case cases[] = {
        {"no main camera", Player(3, json::object(), true, "Untagged"), "MainCamera"},
        {"no event handler", Player(3, json::object(), false), "add a PlayerEventHandler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitGame k;
        // Ten frames are run so that a warning repeated each frame would push the count past 1.
        ASSERT_TRUE(k.Run({c.player, LeverAt(5)}, 10));
        ASSERT_EQ(k.g.log().CountLevel(LogLevel::Warning), 1);
        EXPECT_THAT(k.g.log().lines.back().text, ::testing::HasSubstr("/Player/Camera"));
        EXPECT_THAT(k.g.log().lines.back().text, ::testing::HasSubstr(c.mentions));
        // With either part missing, the button must do nothing, although the lever is straight
        // ahead and within reach.
        k.Press();
        EXPECT_EQ(k.lever().uses, 0);
    }
}

} // namespace
