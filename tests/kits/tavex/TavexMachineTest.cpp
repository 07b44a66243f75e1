// Tavex machines from scene files: start, events and transitions in the trace, variables from
// the event's argument, comparisons raising events in turn, the actions on the scene, and
// clear warnings for machines that name what is not there.
#include "kits/tavex/TavexMachine.h"
#include "host/Animation.h"
#include "host/Audio.h"
#include "kits/tavex/TavexComponents.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

// Records every "Ping" message reaching its object.
class PingProbe : public Behaviour {
    GLOAM_COMPONENT(PingProbe)
public:
    // Values are kept in arrival order, so comparing the whole vector checks how many messages
    // came as well as what they carried.
    std::vector<float> got;
    // The table maps the message name "Ping" to the method. It is a function-local static, so it
    // is built on the first call and the returned reference stays valid after the call ends.
    const OpTable& Ops() const override {
        static const OpTable t{Bind("Ping", &PingProbe::Ping)};
        return t;
    }
    void Ping(float v) { got.push_back(v); }
};

// Each TestGame in these tests is built with this function. The probe is added beside the kit's
// own components because scenes name it as a component "type" too.
void Register(Registry& r) {
    RegisterTavexComponents(r);
    r.Add<PingProbe>();
}

// The fields are taken by value, so the "action" key can be added to the copy and the caller's
// object stays as it was. With no fields the result holds the action name alone, as for "Destroy".
json Act(const char* action, json fields = json::object()) {
    fields["action"] = action;
    return fields;
}

// A transition made without a target runs its actions and leaves the machine in its current state,
// which is how the "Damage" transition of Brain() works. The event then counts as handled all the
// same.
json On(const char* event, json actions, const char* to = "") {
    return {{"event", event}, {"to", to}, {"actions", actions}};
}

// An enemy brain: health 3, loses the argument on "Damage", dies at 0 or below.
json Brain() {
    // AddFloat must come before Compare, so that the comparison sees the lowered health. With
    // damage 1.25 the health goes 3 + 1.25 * -1 = 1.75 and nothing is raised; a further 2 gives
    // -0.25, which is at or below 0, so "Die" is raised and its own transition makes the move to
    // Dead. The lists are spelled json::array because nested braces of string-led pairs would
    // otherwise be read as an object.
    return {
        {"type", "TavexMachine"},
        {"machineName", "Brain"},
        {"startState", "Alive"},
        {"variables", json::array({{{"name", "health"}, {"value", 3}}})},
        {"states",
         json::array(
             {{{"name", "Alive"},
               {"transitions",
                json::array({On("Damage", json::array({Act("AddFloat", {{"variable", "health"},
                                                                        {"useArgument", true},
                                                                        {"scale", -1}}),
                                                       Act("Compare", {{"variable", "health"},
                                                                       {"compare", "LessOrEqual"},
                                                                       {"value", 0},
                                                                       {"event", "Die"}})})),
                             On("Die", json::array(), "Dead")})}},
              {{"name", "Dead"},
               {"onEnter", json::array({Act("Count", {{"stat", "deaths"}})})}}})}};
}

// The extra keys are copied in last, so one called "name" or "components" would replace the value
// set from the arguments. The tests use them for "tag" and "position".
json Object(const std::string& name, json components, json extra = json::object()) {
    json o = {{"name", name}, {"components", components}};
    for (auto& [k, v] : extra.items())
        o[k] = v;
    return o;
}

} // namespace

// Starting the game does not yet enter a state: the current state stays empty until the first
// step, and the single transition line is written then.
TEST(TavexMachine, EntersItsStartStateAtStartAndShowsItInTheTrace) {
    TestGame g(Register);
    g.Scene("S", json::array({Object("Enemy", json::array({Brain()}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    auto& m = g.Get<TavexMachine>("/Enemy");
    EXPECT_EQ(m.currentState(), "");
    g.Step(1);
    EXPECT_EQ(m.currentState(), "Alive");
    auto t = g.Events("tavex.transition");
    ASSERT_EQ(t.size(), 1u);
    // The first entry has no state before it, so "from" is null rather than a name.
    EXPECT_TRUE(t[0]["from"].is_null());
    EXPECT_EQ(t[0]["to"], "Alive");
    EXPECT_EQ(t[0]["machine"], "Brain");
    EXPECT_EQ(t[0]["obj"], "/Enemy");
}

TEST(TavexMachine, DamageEventsLowerHealthUntilTheComparisonRaisesDeath) {
    TestGame g(Register);
    g.Scene("S", json::array({Object("Enemy", json::array({Brain()}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    auto& m = g.Get<TavexMachine>("/Enemy");
    m.RaiseEvent("Damage", 1.25f);
    EXPECT_FLOAT_EQ(m.GetFloat("health"), 1.75f);
    EXPECT_EQ(m.currentState(), "Alive");
    m.RaiseEvent("Damage", 2);
    // No step lies between the hit and this check: "Die", raised by the comparison, is handled
    // before RaiseEvent returns.
    EXPECT_EQ(m.currentState(), "Dead");
    // The counter is raised by Dead's entry actions, so 1 shows that they ran, and ran once.
    EXPECT_EQ(g.world().stats().Get("deaths"), 1);
    // The trace reads as the timeline: both hits, then the death they raised, then the move.
    std::vector<std::string> seen;
    // Two kinds of trace line are merged into one list in the order they were written, because
    // separate queries for events and transitions would lose how they interleave.
    for (auto& line : g.trace()) {
        if (line["ev"] == "tavex.event")
            seen.push_back("event " + line["event"].get<std::string>() +
                           (line["handled"].get<bool>() ? "" : " (unhandled)"));
        if (line["ev"] == "tavex.transition") seen.push_back("to " + line["to"].get<std::string>());
    }
    // "to Alive" comes from the step before the hits. "event Damage" stands before the "event Die"
    // it caused, and the move to Dead follows the event that triggered it.
    EXPECT_EQ(seen, (std::vector<std::string>{"to Alive", "event Damage", "event Damage",
                                              "event Die", "to Dead"}));
    // Dead has no transitions: later damage is traced as unhandled and changes nothing.
    m.RaiseEvent("Damage", 5);
    // Health keeps its value from the second hit. Had the damage of 5 been applied in Dead, it
    // would read -5.25.
    EXPECT_FLOAT_EQ(m.GetFloat("health"), -0.25f);
    auto last = g.Events("tavex.event").back();
    EXPECT_FALSE(last["handled"].get<bool>());
    EXPECT_EQ(last["state"], "Dead");
}

// An event raised by an action is queued until the current transition has finished, including its
// remaining actions and its change of state. The numbers are picked so that another order would
// give another result.
TEST(TavexMachine, EventsRaisedWhileOneIsHandledWaitTheirTurn) {
    TestGame g(Register);
    // Handling "Go" queues "Next" with 7, sets x to 1 and moves to B; only then does "Next" add
    // its 7, giving 8. Were "Next" handled at once, state A would have no transition for it and x
    // would end at 1. Were it to add 7 before SetFloat ran, the assignment would wipe that out and
    // x would again be 1.
    json machine = {
        {"type", "TavexMachine"},
        {"variables", json::array({{{"name", "x"}, {"value", 0}}})},
        {"states",
         json::array(
             {{{"name", "A"},
               {"transitions",
                json::array({On("Go",
                                json::array({Act("Raise", {{"event", "Next"}, {"value", 7}}),
                                             Act("SetFloat", {{"variable", "x"}, {"value", 1}})}),
                                "B")})}},
              {{"name", "B"},
               {"transitions",
                json::array(
                    {On("Next", json::array({Act("AddFloat", {{"variable", "x"},
                                                              {"useArgument", true}})}))})}}})}};
    g.Scene("S", json::array({Object("M", json::array({machine}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    auto& m = g.Get<TavexMachine>("/M");
    // The machine has no "startState" here. That differs from naming a state that does not exist,
    // which leaves the machine in no state.
    EXPECT_EQ(m.currentState(), "A") << "no start state: the first";
    m.SendEvent("Go");
    // "Next" ran after "Go" was done, in state B, with its own argument.
    EXPECT_EQ(m.currentState(), "B");
    EXPECT_FLOAT_EQ(m.GetFloat("x"), 8);
}

// The variable is the left operand and the action's value the right one, so "Less" with 3 asks
// whether 2 < 3. A comparison that holds is seen through the event it raises, which moves the
// machine from A to B.
TEST(TavexMachine, ComparisonsTestEachOperatorAgainstTheAmount) {
    struct Case {
        const char* op;
        float value;
        bool raises; // the variable is 2
    };
    // Each operator has one case that holds and one that does not. The value 2, equal to the
    // variable, tells the strict operators from the inclusive ones: "Less" with 2 raises nothing
    // while "LessOrEqual" with 2 does.
    const Case cases[] = {{"Less", 3, true},           {"Less", 2, false},
                          {"LessOrEqual", 2, true},    {"LessOrEqual", 1, false},
                          {"Equal", 2, true},          {"Equal", 2.5f, false},
                          {"NotEqual", 1, true},       {"NotEqual", 2, false},
                          {"GreaterOrEqual", 2, true}, {"GreaterOrEqual", 3, false},
                          {"Greater", 1, true},        {"Greater", 2, false}};
    for (const Case& c : cases) {
        // Names the operator and the value in a failure message, since the cases share the same
        // assertions.
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.value));
        // Each case gets a game of its own, because a machine that has moved to B no longer has a
        // transition for "Test".
        TestGame g(Register);
        json machine = {
            {"type", "TavexMachine"},
            {"variables", json::array({{{"name", "v"}, {"value", 2}}})},
            {"states",
             json::array(
                 {{{"name", "A"},
                   {"transitions",
                    json::array({On("Test", json::array({Act("Compare", {{"variable", "v"},
                                                                         {"compare", c.op},
                                                                         {"value", c.value},
                                                                         {"event", "Yes"}})})),
                                 On("Yes", json::array(), "B")})}},
                  {{"name", "B"}}})}};
        g.Scene("S", json::array({Object("M", json::array({machine}))}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step(1);
        g.Get<TavexMachine>("/M").SendEvent("Test");
        EXPECT_EQ(g.Get<TavexMachine>("/M").currentState(), c.raises ? "B" : "A");
    }
}

// "Hit" is declared both in state A and under "anyState" with different targets, so the state
// reached tells which of the two was used. "Reset" exists only under "anyState" and has to work
// from Stunned, a state with no transitions.
TEST(TavexMachine, AnyStateTransitionsServeEventsTheCurrentStateDoesNotTake) {
    TestGame g(Register);
    json machine = {
        {"type", "TavexMachine"},
        {"states", json::array({{{"name", "A"},
                                 {"transitions", json::array({On("Hit", json::array(), "B")})}},
                                {{"name", "B"}},
                                {{"name", "Stunned"}}})},
        {"anyState",
         json::array({On("Hit", json::array(), "Stunned"), On("Reset", json::array(), "A")})}};
    g.Scene("S", json::array({Object("M", json::array({machine}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    auto& m = g.Get<TavexMachine>("/M");
    m.SendEvent("Hit");
    EXPECT_EQ(m.currentState(), "B") << "the state's own transition first";
    // B has no transition for "Hit", so the same event now falls through to the any-state list.
    m.SendEvent("Hit");
    EXPECT_EQ(m.currentState(), "Stunned");
    m.SendEvent("Reset");
    EXPECT_EQ(m.currentState(), "A");
}

// One event takes the machine from Idle to Hunt, and each action list leaves its own mark: a ping
// of 1 for leaving, the sound, animation, second ping and switched-off lamp for entering, and
// movement for the frames spent in Hunt.
TEST(TavexMachine, EntryExitAndFrameActionsRunWhereTheyBelong) {
    TestGame g(Register);
    g.Audio("growl", 0.5);
    g.Swing("lunge", 1, 0, 30);
    // The exit message names no target and reaches the machine's own object, while the entry
    // message names /Other. The different values 1 and 2 keep the two apart in the checks.
    json machine = {
        {"type", "TavexMachine"},
        {"states",
         json::array(
             {{{"name", "Idle"},
               {"onExit", json::array({Act("SendMessage", {{"message", "Ping"}, {"value", 1}})})},
               {"transitions", json::array({On("See", json::array(), "Hunt")})}},
              {{"name", "Hunt"},
               {"onEnter",
                json::array(
                    {Act("PlaySound", {{"clip", "growl"}}),
                     Act("PlayAnimation", {{"animation", "lunge"}, {"fade", 0.2}}),
                     Act("SendMessage", {{"message", "Ping"}, {"target", "/Other"}, {"value", 2}}),
                     Act("SetActive", {{"target", "/Lamp"}, {"active", false}})})},
               {"whileIn",
                json::array({Act("MoveTowards", {{"tag", "Player"}, {"speed", 3}})})}}})}};
    // The audio source and the animation are told not to play by themselves, leaving playback to
    // the machine's actions. The enemy has no position and the player is 10 ahead along z, so the
    // chase can be measured on that one axis.
    g.Scene(
        "S",
        json::array(
            {Object("Enemy", json::array({{{"type", "AudioSource"}, {"playOnAwake", false}},
                                          {{"type", "Animation"},
                                           {"clips", {"lunge"}},
                                           {"playAutomatically", false}},
                                          {{"type", "PingProbe"}},
                                          machine})),
             Object("Other", json::array({{{"type", "PingProbe"}}})), Object("Lamp", json::array()),
             Object("Player", json::array(), {{"tag", "Player"}, {"position", {0, 0, 10}}})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    g.Get<TavexMachine>("/Enemy").SendEvent("See");
    // Exactly one value shows that the exit action ran once and that the message meant for /Other
    // did not arrive here as well.
    EXPECT_EQ(g.Get<PingProbe>("/Enemy").got, std::vector<float>{1});
    EXPECT_EQ(g.Get<PingProbe>("/Other").got, std::vector<float>{2});
    EXPECT_EQ(g.Count("audio.oneshot", {{"obj", "/Enemy"}, {"clip", "growl"}}), 1u);
    EXPECT_EQ(g.Count("anim.crossfade", {{"obj", "/Enemy"}, {"clip", "lunge"}}), 1u);
    EXPECT_FALSE(g.Obj("/Lamp").activeSelf());
    // Three metres a second of game time towards the player, stopping on arrival.
    const float z0 = g.Obj("/Enemy").transform().position().z;
    // The allowed error of 0.06 is the distance covered in 0.02 seconds at speed 3.
    g.StepSeconds(1);
    EXPECT_NEAR(g.Obj("/Enemy").transform().position().z - z0, 3, 0.06);
    // About 7 units are left after the first second, and five more seconds at speed 3 would cover
    // 15. Ending at 10 therefore shows that the last move is cut to the distance left instead of
    // overshooting.
    g.StepSeconds(5);
    EXPECT_NEAR(g.Obj("/Enemy").transform().position().z, 10, 1e-4);
}

// The action only marks the object for removal: it can still be found straight after the event,
// and is gone once a step has run. Code that handles the event may therefore still reach the
// object in that frame.
TEST(TavexMachine, DestroyRemovesTheObjectAtTheEndOfTheFrame) {
    TestGame g(Register);
    json machine = {
        {"type", "TavexMachine"},
        {"states", json::array({{{"name", "A"},
                                 {"transitions",
                                  json::array({On("Die", json::array({Act("Destroy")}))})}}})}};
    g.Scene("S", json::array({Object("M", json::array({machine}))}));
    ASSERT_TRUE(g.Start());
    g.Step(1);
    g.Get<TavexMachine>("/M").SendEvent("Die");
    EXPECT_NE(g.world().Find("/M"), nullptr);
    g.Step(1);
    EXPECT_EQ(g.world().Find("/M"), nullptr);
}

// Raising an event on a machine that has not been stepped enters the start state at once, so the
// event finds a state to act on and health drops from 3 to 2. The later step must not enter the
// state a second time, which would add another transition line.
TEST(TavexMachine, AnEventBeforeTheFirstFrameStartsTheMachineFirst) {
    TestGame g(Register);
    g.Scene("S", json::array({Object("Enemy", json::array({Brain()}))}));
    ASSERT_TRUE(g.Start());
    auto& m = g.Get<TavexMachine>("/Enemy");
    m.RaiseEvent("Damage", 1);
    EXPECT_EQ(m.currentState(), "Alive");
    EXPECT_FLOAT_EQ(m.GetFloat("health"), 2);
    g.Step(1);
    EXPECT_EQ(g.Count("tavex.transition"), 1u) << "entered once";
}

// An event sent to a disabled machine is still traced, with both "handled" and "live" false.
// Health stays at 3 although 5 would have been enough to kill, so no action ran.
TEST(TavexMachine, ADisabledMachineTracesEventsButTakesNoTransition) {
    TestGame g(Register);
    g.Scene("S", json::array({Object("Enemy", json::array({Brain()}))}));
    ASSERT_TRUE(g.Start());
    g.Step(1);
    auto& m = g.Get<TavexMachine>("/Enemy");
    m.SetEnabled(false);
    m.RaiseEvent("Damage", 5);
    EXPECT_FLOAT_EQ(m.GetFloat("health"), 3);
    auto e = g.Events("tavex.event").back();
    EXPECT_FALSE(e["handled"].get<bool>());
    EXPECT_FALSE(e["live"].get<bool>());
}

// Each of the two transitions queues the other's event, so without a limit one SendEvent call
// would never return.
TEST(TavexMachine, TwoTransitionsRaisingEachOtherAreCutOffWithAWarning) {
    TestGame g(Register);
    json machine = {
        {"type", "TavexMachine"},
        {"machineName", "Loop"},
        {"states",
         json::array(
             {{{"name", "A"},
               {"transitions",
                json::array({On("Ping", json::array({Act("Raise", {{"event", "Pong"}})})),
                             On("Pong", json::array({Act("Raise", {{"event", "Ping"}})}))})}}})}};
    g.Scene("S", json::array({Object("M", json::array({machine}))}));
    ASSERT_TRUE(g.Start());
    g.Step(1);
    g.Get<TavexMachine>("/M").SendEvent("Ping");
    // The one "Ping" that was sent plus the 100 events raised after it.
    EXPECT_EQ(g.Count("tavex.event"), 101u);
    EXPECT_TRUE(g.log().Contains(
        LogLevel::Warning, "Tavex machine 'Loop' on /M: more than 100 events raised in a "
                           "row; the rest are dropped (do two transitions raise each other?)"));
    // The machine still works afterwards.
    g.Get<TavexMachine>("/M").SendEvent("Nothing");
    // Exactly one more line: the dropped events are not replayed by the next call, and the limit
    // counts afresh for it.
    EXPECT_EQ(g.Count("tavex.event"), 102u);
}

// These mistakes are reported as warnings while the game starts, before a step is run, and they do
// not stop it from starting. Each message gives the machine, its object and, inside a state, the
// transition and the action's index.
TEST(TavexMachine, MachinesThatNameWhatIsNotThereAreReportedClearly) {
    TestGame g(Register);
    json machine = {
        {"type", "TavexMachine"},
        {"machineName", "Broken"},
        {"startState", "Sleeping"},
        {"states",
         json::array(
             {{{"name", "A"},
               {"transitions",
                json::array({On(
                    "Go", json::array({Act("AddFloat", {{"variable", "hp"}}), Act("SendMessage")}),
                    "Nowhere")})}}})}};
    g.Scene("S", json::array({Object("M", json::array({machine}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    const char* expected[] = {
        "Tavex machine 'Broken' on /M: the start state 'Sleeping' is not one of its states",
        "Tavex machine 'Broken' on /M: state 'A', transition on 'Go' goes to 'Nowhere', which is "
        "not one of its states",
        "Tavex machine 'Broken' on /M: state 'A', transition on 'Go', action 0 (AddFloat) uses "
        "the variable 'hp', which is not among its variables; it starts at 0",
        "Tavex machine 'Broken' on /M: state 'A', transition on 'Go', action 1 (SendMessage) "
        "needs a \"message\""};
    for (const char* text : expected)
        EXPECT_TRUE(g.log().Contains(LogLevel::Warning, text)) << text;
    g.Step(1);
    auto& m = g.Get<TavexMachine>("/M");
    // An unknown start state is not replaced by the first one: the machine stays in no state even
    // after a step.
    EXPECT_EQ(m.currentState(), "");
    EXPECT_EQ(g.log().CountLevel(LogLevel::Error), 0);
}

// An unknown action kind is caught while the scene is read and makes Start fail, unlike a wrong
// state or variable name, which gives a warning.
TEST(TavexMachine, UnknownActionKindsAreSceneFileProblems) {
    TestGame g(Register);
    json machine = {
        {"type", "TavexMachine"},
        {"states", json::array({{{"name", "A"}, {"onEnter", json::array({Act("Explode")})}}})}};
    g.Scene("S", json::array({Object("M", json::array({machine}))}));
    EXPECT_FALSE(g.Start());
    // The error lines are joined into one text, so a failing check prints them all.
    std::string errors;
    for (auto& line : g.log().lines)
        if (line.level == LogLevel::Error) errors += line.text + "\n";
    EXPECT_THAT(errors, testing::HasSubstr("unknown value \"Explode\""));
    // The path leads to the exact value: first object, first component, first state, first entry
    // action. All indices count from 0.
    EXPECT_THAT(errors, testing::HasSubstr("/objects/0/components/0/states/0/onEnter/0/action"));
}

// A probe sits between the two machines, so the test shows that other components are left out and
// that the machines keep their order around it.
TEST(TavexBehaviours, AreListedInTheObjectsComponentOrder) {
    TestGame g(Register);
    json a = Brain(), b = Brain();
    a["machineName"] = "A";
    b["machineName"] = "B";
    g.Scene("S", json::array({Object("M", json::array({a, {{"type", "PingProbe"}}, b}))}));
    ASSERT_TRUE(g.Start());
    auto list = TavexBehaviours(g.Obj("/M"));
    // The size has to be asserted first, since the checks below index into the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(static_cast<TavexMachine*>(list[0])->machineName, "A");
    EXPECT_EQ(static_cast<TavexMachine*>(list[1])->machineName, "B");
}

TEST(TavexMachine, MoveTowardsKeepingClearSlidesAlongAWallAndComesRoundItsEnd) {
    // The hunter starts at the origin, the player ahead and to the right behind a wall across
    // the way; the wall ends at x = 2.5, so sliding along it the hunter comes round its end. A
    // second hunter with no clearance walks straight through it.
    const auto hunter = [](const std::string& name, float x, float clear) {
        // The clearance is the one value that differs between the two machines; speed and target
        // are the same.
        json machine = {
            {"type", "TavexMachine"},
            {"states",
             json::array(
                 {{{"name", "Hunt"},
                   {"whileIn", json::array({Act(
                                   "MoveTowards",
                                   {{"tag", "Player"}, {"speed", 2}, {"keepClear", clear}})})}}})}};
        return Object(name,
                      json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                   {{"type", "CapsuleCollider"}, {"radius", 0.3}},
                                   machine}),
                      {{"position", {x, 1, 0}}});
    };
    TestGame g(Register);
    // The wall is 8 wide around x = -1.5, so it spans -5.5 to 2.5, and 0.2 thick around z = 4, so
    // its faces lie at 3.9 and 4.1. The straight way from (-3, 0) to (3, 10) meets it near x =
    // -0.7, well inside that span, so Ghost has to pass through.
    g.Scene("S",
            json::array(
                {hunter("Careful", 0, 0.4), hunter("Ghost", -3, 0),
                 Object("Wall", json::array({{{"type", "BoxCollider"}, {"size", {8, 3, 0.2}}}}),
                        {{"position", {-1.5, 1.5, 4}}}),
                 Object("Player", json::array(), {{"tag", "Player"}, {"position", {3, 1, 10}}})}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.StepSeconds(1.9);
    // Held short of the wall's near face (z 3.9), 0.4 from it, sliding towards its end.
    const Vec3 held = g.Obj("/Careful").transform().position();
    // 3.9 - 0.4 = 3.5, so the clearance is measured from the hunter's position and not from the
    // surface of its capsule, which would give 3.2.
    EXPECT_NEAR(held.z, 3.5, 0.05);
    // The straight line to the player reaches z = 3.5 at x = 1.05, so a larger x means the hunter
    // has begun to slide.
    EXPECT_GT(held.x, 1.1);
    // 2.9 is the wall's end at 2.5 plus the clearance of 0.4: the hunter has not yet come round
    // it.
    EXPECT_LT(held.x, 2.9);
    g.StepSeconds(6);
    const Vec3 careful = g.Obj("/Careful").transform().position();
    // The way is about 11.7 long, which takes 5.8 seconds at speed 2, less than the 7.9 that have
    // passed.
    EXPECT_NEAR(glm::length(g.Obj("/Ghost").transform().position() - Vec3(3, 1, 10)), 0, 0.05)
        << "straight through the wall";
    // Round the end, up to the player, where the other hunter stands: kept clear of it too.
    EXPECT_NEAR(glm::length(careful - Vec3(3, 1, 10)), 0.7, 0.2);
}
