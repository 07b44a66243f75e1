// The conversation runner: links in priority order with their conditions, the continue
// button, and lines in the current language.
#include "DialogueScenes.h"

namespace gloam::test {
namespace {

// Plays short conversations in a running game and checks which texts appeared, in which order, and
// whether the conversation ended. `Line` makes an entry spoken by the warden; the tests hang such
// entries under a textless entry 0, which adds nothing to the expected lines. `StartRoom` has to
// come before `Begin`, because it adds the database and starts the scene that holds the warden.
// After that, time steps, button presses or `ApplyInput` events drive the conversation, and
// `Lines` reads the result back from the trace.
json Line(int id, const std::string& text, json links = json::array()) {
    return {{"id", id}, {"actor", "Warden"}, {"dialogueText", text}, {"links", std::move(links)}};
}

TEST(ConversationRunner, FollowsTheHighestPriorityLinkWhoseConditionHolds) {
    struct Case {
        const char* name;
        json links;
        std::vector<std::string> lines;
    };
    const json never = {{"condition", "Variable[\"Open\"]"}};
    // Entry 4 tests Open, which the database sets to false, so the third case passes over its High
    // link and takes the plain link to 3. Entry 5 adds 1 to a variable the database does not
    // define; the error counts as a condition that does not hold, and the link to 2 is taken.
    const Case cases[] = {
        {"the first of equal links", json::array({2, 3}), {"Start.", "Two."}},
        {"a higher priority written later",
         json::array({{{"to", 2}, {"priority", "Low"}}, {{"to", 3}, {"priority", "High"}}}),
         {"Start.", "Three."}},
        {"a false condition at the higher priority",
         json::array({{{"to", 4}, {"priority", "High"}}, 3}),
         {"Start.", "Three."}},
        {"a condition that fails to run", json::array({5, 2}), {"Start.", "Two."}},
        {"no link that holds", json::array({4}), {"Start."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(RegisterDialogue);
        json four = Line(4, "Four.");
        four["condition"] = "Variable[\"Open\"]";
        json five = Line(5, "Five.");
        five["condition"] = "Variable[\"Nothing\"] + 1 > 0";
        StartRoom(g, Conversation(json::array({{{"id", 0}, {"links", {1}}},
                                               Line(1, "Start.", c.links),
                                               Line(2, "Two."),
                                               Line(3, "Three."),
                                               four,
                                               five})));
        Begin(g);
        // Six seconds must outlast two lines shown one after the other, because the end event is
        // checked as well.
        g.StepSeconds(6);
        EXPECT_EQ(Lines(g), c.lines);
        EXPECT_EQ(g.Count("conversation", {{"event", "end"}}), 1u);
        EXPECT_FALSE(Kit(g).isConversationActive());
    }
}

TEST(ConversationRunner, WithTheContinueButtonALineWaitsForIt) {
    TestGame g(RegisterDialogue);
    StartRoom(g,
              Conversation(json::array(
                  {{{"id", 0}, {"links", {1}}}, Line(1, "One.", {2}), Line(2, "Two.")})),
              /*useContinueButton=*/true);
    Begin(g);
    // Long enough for both lines to pass on their own, so seeing just "One." shows that time does
    // not advance a line here.
    g.StepSeconds(10);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One."}));
    // The two lines are dismissed in different ways: this one by the engine button, "Two." by the
    // input script's `continue` event, which ends the conversation because entry 2 has no links.
    g.world().input().Press("Continue");
    g.Step();
    g.world().input().Release("Continue");
    g.Step();
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One.", "Two."}));
    ApplyInput(g, {{"continue", true}});
    g.Step();
    EXPECT_FALSE(Kit(g).isConversationActive());
    // With no line waiting the event is refused with a warning.
    ApplyInput(g, {{"continue", true}});
    EXPECT_TRUE(g.log().Contains(LogLevel::Warning,
                                 "Input script: 'continue' found no conversation line waiting"));
}

TEST(ConversationRunner, LinesFollowTheCurrentLanguageAndFallBackToTheDefault) {
    TestGame g(RegisterDialogue);
    json one = Line(1, "", {2});
    one["dialogueText"] = Text("One.", "Один.");
    json two = Line(2, "", {3});
    two["dialogueText"] = Text("Two.", "Два.");
    StartRoom(g, Conversation(json::array(
                     {{{"id", 0}, {"links", {1}}}, one, two, Line(3, "Only English.")})));
    Begin(g);
    // The language changes after `Begin`, when the first line has already been shown, so "One."
    // stays English. Entry 2 is shown later and comes out in Russian; entry 3 is a plain string
    // without a Russian text.
    ApplyInput(g, {{"call", {{"object", "/Talkwork"}, {"op", "SetLanguage"}, {"arg", "ru"}}}});
    g.StepSeconds(7);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One.", "Два.", "Only English."}));
}

TEST(ConversationRunner, ATriggerStartsItOnEntryOrOnInteractInsideIt) {
    for (const char* trigger : {"OnTriggerEnter", "OnUse"}) {
        SCOPED_TRACE(trigger);
        TestGame g(RegisterDialogue);
        json room = Room();
        // Indexes follow the order in `Room`: 1 is the player, 2 the warden. Assigning
        // `components` replaces the whole list, so the warden's own trigger of kind None goes
        // away.
        room[1]["components"] = {Comp("RigidBody", {{"isKinematic", true}}),
                                 Comp("SphereCollider", {{"radius", 0.3}})};
        // The box is 2 wide around z = 10 and covers z from 9 to 11, so the player starts outside
        // it and the teleport to z = 10 is a real entry.
        room[2]["position"] = {0, 0, 10};
        room[2]["components"] = {
            Comp("BoxCollider", {{"size", {2, 2, 2}}, {"isTrigger", true}}),
            Comp("ConversationTrigger", {{"conversation", "Talk"}, {"trigger", trigger}})};
        StartRoom(
            g, Conversation(json::array({{{"id", 0}, {"links", {1}}}, Line(1, "Who is there?")})),
            false, room);
        g.Step(2);
        ApplyInput(g, {{"teleport", {{"object", "/Player"}, {"position", {0, 0, 10}}}}});
        g.Step(3);
        EXPECT_EQ(Lines(g).size(), std::string(trigger) == "OnTriggerEnter" ? 1u : 0u);
        g.world().input().Press("Interact");
        g.Step();
        // Both kinds end with exactly one line: Interact starts the OnUse conversation and does
        // not start the OnTriggerEnter one a second time.
        EXPECT_EQ(Lines(g), (std::vector<std::string>{"Who is there?"}));
        EXPECT_EQ(g.Events("conversation").front()["actor"], "/Player");
        EXPECT_EQ(g.Events("conversation").front()["conversant"], "/Warden");
    }
}

TEST(ConversationRunner, LeavingTheSceneEndsTheConversationWithItsUI) {
    TestGame g(RegisterDialogue);
    g.Scene("Elsewhere", json::array());
    StartRoom(g,
              Conversation(json::array(
                  {{{"id", 0}, {"links", {1}}}, Line(1, "One.", {2}), Line(2, "Two.")})),
              /*useContinueButton=*/true);
    // With the continue button on, "One." would keep waiting, so the end event has to come from
    // the scene load.
    Begin(g);
    ApplyInput(g, {{"load", "Elsewhere"}});
    g.Step(3);
    EXPECT_FALSE(Kit(g).isConversationActive());
    EXPECT_EQ(g.Count("conversation", {{"event", "end"}}), 1u);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"One."}));
}

TEST(ConversationRunner, AResponseMenuLeftPastItsTimeoutTakesItsFirstResponse) {
    TestGame g(RegisterDialogue);
    json entries = json::array({{{"id", 0}, {"links", {1}}}, Line(1, "Quick.", {2, 3})});
    for (int id : {2, 3})
        entries.push_back({{"id", id},
                           {"actor", "Player"},
                           {"dialogueText", "Answer " + std::to_string(id) + "."}});
    StartRoom(g, Conversation(entries));
    // Set after `StartRoom`, once the kit exists, and before the menu opens. At 2.5 s "Quick." is
    // over but the menu has not yet been open for its 1 s; at 3.5 s it has, and response 2, first
    // in the links, is taken.
    Kit(g).displaySettings.subtitleSettings.responseTimeout = 1;
    Begin(g);
    g.StepSeconds(2.5);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"Quick."}));
    g.StepSeconds(1);
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"Quick.", "Answer 2."}));
}

} // namespace
} // namespace gloam::test
