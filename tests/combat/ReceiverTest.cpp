// The receivers of the damage message: DamageReceiver forwarding to Tavex machines, the
// HealthController counter, and PlayerController's short ray with its "SetParameter".
#include "CombatScenes.h"

#include "combat/DamageReceiver.h"
#include "combat/HealthController.h"
#include "combat/PlayerController.h"
#include "kits/shooter/DamageRecord.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Records every "SetParameter" message reaching its object.
class ParameterProbe : public Behaviour {
    GLOAM_COMPONENT(ParameterProbe)
public:
    // One entry per message, holding that message's whole argument list, so a test can check the
    // number of messages and the number of arguments separately.
    std::vector<Value::List> received;
    const OpTable& Ops() const override {
        // The table is a function-local static, built on the first call and shared by the probes
        // of this type. It binds the message name to the member that stores the list.
        static const OpTable t{Bind("SetParameter", &ParameterProbe::SetParameter)};
        return t;
    }
    void SetParameter(Value::List v) { received.push_back(std::move(v)); }
};

// Passed to TestGame in place of RegisterCombat, because the scenes here name ParameterProbe by
// type and that component is local to these tests.
void Register(Registry& r) {
    RegisterCombat(r);
    r.Add<ParameterProbe>();
}

// A machine that adds each event's argument to `got`.
json Machine(const std::string& name, const std::string& event = "Damage") {
    // The single state Idle has one transition, which names an event and an action but no target
    // state. "got" starts at 0 and grows by the event's argument, so after several messages it
    // holds their sum. A test can therefore read both delivery and amount from one number.
    return {
        {"type", "TavexMachine"},
        {"machineName", name},
        {"variables", json::array({{{"name", "got"}, {"value", 0}}})},
        {"states",
         json::array({{{"name", "Idle"},
                       {"transitions",
                        json::array({{{"event", event},
                                      {"actions", json::array({{{"action", "AddFloat"},
                                                                {"variable", "got"},
                                                                {"useArgument", true}}})}}})}}})}};
}

// Sets the amount and the type and leaves the other fields at their defaults, since the receivers
// are compared by amount alone.
DamageRecord Record(float amount) {
    DamageRecord r;
    r.amount = amount;
    r.type = DamageType::Bullet;
    return r;
}

} // namespace

// ---------------------------------------------------------------- DamageReceiver

TEST(DamageReceiver, BothFormsOfTheMessageReachEveryMachineOnTheObjectInComponentOrder) {
    TestGame g(Register);
    // The receiver sits between the two machines, so the test covers a machine listed before it as
    // well as one listed after it.
    json enemy = {
        {"name", "Enemy"},
        {"components",
         json::array({Machine("First"), {{"type", "DamageReceiver"}}, Machine("Second")})}};
    g.Scene("S", json::array({enemy}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    GameObject& e = g.Obj("/Enemy");
    // The three sends cover a damage record, a float and an int. Each returns 1 although two
    // machines react, because the receiver is what answers the message and it then passes the
    // amount on.
    EXPECT_EQ(e.SendMessage("Damage", Value(Record(2.5f)), false), 1);
    EXPECT_EQ(e.SendMessage("Damage", Value(1.5f), false), 1);
    EXPECT_EQ(e.SendMessage("Damage", Value(3), false), 1);
    auto machines = e.GetComponents<TavexMachine>();
    ASSERT_EQ(machines.size(), 2u);
    // 2.5 + 1.5 + 3 = 7 in both machines, so no message was lost or delivered twice to either.
    EXPECT_FLOAT_EQ(machines[0]->GetFloat("got"), 7);
    EXPECT_FLOAT_EQ(machines[1]->GetFloat("got"), 7);
    auto events = g.Events("tavex.event", {{"event", "Damage"}});
    ASSERT_EQ(events.size(), 6u);
    const char* order[] = {"First", "Second"};
    const double args[] = {2.5, 1.5, 3};
    // Three messages to two machines give six events, grouped by message. The remainder of i picks
    // the machine and i / 2 picks the message: event 3 belongs to "Second" and carries args[1],
    // which is 1.5.
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["machine"], order[i % 2]);
        EXPECT_DOUBLE_EQ(events[i]["arg"].get<double>(), args[i / 2]);
    }
}

TEST(DamageReceiver, TheEventTakesTheNameItsSettingGives) {
    TestGame g(Register);
    // The machine reacts to "Hurt" alone, so "got" can reach 4 only if the setting replaces the
    // event name. The incoming message is still called "Damage".
    json enemy = {
        {"name", "Enemy"},
        {"components", json::array({Machine("Brain", "Hurt"),
                                    {{"type", "DamageReceiver"}, {"tavexMesssage", "Hurt"}}})}};
    g.Scene("S", json::array({enemy}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    g.Obj("/Enemy").SendMessage("Damage", Value(4.0f), false);
    EXPECT_FLOAT_EQ(g.Get<TavexMachine>("/Enemy").GetFloat("got"), 4);
    EXPECT_EQ(g.Count("tavex.event", {{"event", "Hurt"}}), 1u);
}

TEST(DamageReceiver, WithoutMachinesOnItsObjectItDoesNothing) {
    TestGame g(Register);
    // The only machine is on a child, which separates a search of the object itself from a search
    // of its whole hierarchy. The count of 0 and the child's untouched "got" show that children
    // are left out.
    json enemy = {{"name", "Enemy"},
                  {"components", json::array({{{"type", "DamageReceiver"}}})},
                  {"children", json::array({{{"name", "Child"},
                                             {"components", json::array({Machine("Below")})}}})}};
    g.Scene("S", json::array({enemy}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(1);
    EXPECT_EQ(g.Get<DamageReceiver>("/Enemy").behaviourCount(), 0u);
    g.Obj("/Enemy").SendMessage("Damage", Value(Record(2)), false);
    EXPECT_EQ(g.Count("tavex.event"), 0u);
    EXPECT_FLOAT_EQ(g.Get<TavexMachine>("/Enemy/Child").GetFloat("got"), 0);
    EXPECT_EQ(g.log().CountLevel(LogLevel::Error), 0);
}

TEST(DamageReceiver, MachinesAddedAfterItsStartGetNoEvent) {
    TestGame g(Register);
    g.Scene("S", json::array({{{"name", "Enemy"},
                               {"components", json::array({{{"type", "DamageReceiver"}}})}}}));
    ASSERT_TRUE(g.Start());
    g.Step(1);
    // The receiver has already started, and this machine is not among those it gathered. The new
    // machine has no states either, so the absence of an event in the log is the real evidence
    // here.
    auto& late = g.Obj("/Enemy").AddComponent<TavexMachine>();
    g.Obj("/Enemy").SendMessage("Damage", Value(1.0f), false);
    EXPECT_EQ(g.Count("tavex.event"), 0u);
    EXPECT_TRUE(late.currentState().empty());
}

TEST(DamageReceiver, ABulletsRecordAndAZonesAmountBothBecomeTheEvent) {
    TestGame g(Register);
    AddEffects(g);
    BulletSpec s;
    s.settings = EffectSettings();
    s.settings["Damage"] = 3;
    AddBullet(g, s);
    json enemy = {{"name", "Enemy"},
                  {"tag", "Enemy"},
                  {"position", {0, 0, 5}},
                  {"components", json::array({{{"type", "RigidBody"}, {"isKinematic", true}},
                                              {{"type", "BoxCollider"}},
                                              {{"type", "DamageReceiver"}},
                                              Machine("Brain")})}};
    // The zone overlaps the enemy but starts inactive, so the shot's 3 can be measured before the
    // zone adds anything.
    json zone = {
        {"name", "Zone"},
        {"position", {0, 0, 5}},
        {"layer", 27},
        {"active", false},
        {"components",
         json::array({{{"type", "BoxCollider"}, {"isTrigger", true}},
                      {{"type", "Trigger_Damage"}, {"VaryDamage", false}, {"DamageHigh", 0.5}}})}};
    g.Scene("S", json::array({Gun("Player", {0, 0, 0}), enemy, zone}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    Shoot(g);
    EXPECT_FLOAT_EQ(g.Get<TavexMachine>("/Enemy").GetFloat("got"), 3);
    g.Obj("/Zone").SetActive(true);
    // With VaryDamage off the amount is a fixed 0.5. Two steps of 0.02 s add 2 x 0.5 = 1, taking
    // the total from 3 to 4.
    g.Step(2, 0.02);
    EXPECT_FLOAT_EQ(g.Get<TavexMachine>("/Enemy").GetFloat("got"), 4);
}

// ---------------------------------------------------------------- HealthController

TEST(HealthController, SubtractsEveryAmountWithoutABoundAndANegativeAmountHeals) {
    TestGame g(Register);
    g.Scene("S", json::array({{{"name", "Dummy"},
                               {"components", json::array({{{"type", "HealthController"}}})}}}));
    ASSERT_TRUE(g.Start());
    auto& h = g.Get<HealthController>("/Dummy");
    EXPECT_FLOAT_EQ(h.health, 20);
    // The steps run on one object and build on each other: 20 - 25 = -5, then -6.5, then -8.5, and
    // subtracting -10 gives 1.5. Changing the order or an amount changes the later expectations
    // too. The int among the floats shows that both number types are accepted.
    const struct {
        Value amount;
        float after;
    } steps[] = {
        {Value(25.0f), -5}, {Value(1.5f), -6.5f}, {Value(2), -8.5f}, {Value(-10.0f), 1.5f}};
    for (auto& s : steps) {
        g.Obj("/Dummy").SendMessage("Damage", s.amount, false);
        EXPECT_FLOAT_EQ(h.health, s.after);
    }
    EXPECT_EQ(g.Count("tavex.event"), 0u);
}

TEST(HealthController, ARecordFindsNoAmountFormAndTheEngineSaysSo) {
    TestGame g(Register);
    g.Scene("S", json::array({{{"name", "Dummy"},
                               {"components", json::array({{{"type", "HealthController"}}})}}}));
    ASSERT_TRUE(g.Start());
    // Unlike DamageReceiver, this component offers the numeric form alone. The mismatch is logged
    // as an error and health stays at its starting 20.
    g.Obj("/Dummy").SendMessage("Damage", Value(Record(5)), false);
    EXPECT_FLOAT_EQ(g.Get<HealthController>("/Dummy").health, 20);
    EXPECT_TRUE(g.log().Contains(
        LogLevel::Error,
        "Operation 'Damage' of HealthController on /Dummy takes a number, not a damage record"));
}

// ---------------------------------------------------------------- PlayerController

namespace {

// Settings are copied over the component's JSON, so an empty object leaves the component's
// defaults in force. Rotation is in degrees.
json Controller(json settings, json rotation = {0, 0, 0}) {
    json c = {{"type", "PlayerController"}};
    for (auto& [k, v] : settings.items())
        c[k] = v;
    return {{"name", "Player"}, {"rotation", rotation}, {"components", json::array({c})}};
}

// The body and the probe are on the root while the collider is on the child "Shell". A ray
// therefore strikes Shell, and the probe hears of it only if the message goes to the body's
// object. The layer is set on both, so the mask sees the same layer whichever object it is tested
// against. The box is 0.5 wide, reaching 0.25 each way from pos.
json Target(json pos, bool withProbe = true, int layer = 0) {
    json comps = json::array({{{"type", "RigidBody"}, {"isKinematic", true}}});
    if (withProbe) comps.push_back({{"type", "ParameterProbe"}});
    return {
        {"name", "Target"},
        {"layer", layer},
        {"position", pos},
        {"components", comps},
        {"children", json::array({{{"name", "Shell"},
                                   {"layer", layer},
                                   {"components", json::array({{{"type", "BoxCollider"},
                                                                {"size", {0.5, 0.5, 0.5}}}})}}})}};
}

} // namespace

TEST(PlayerController, SendDamageTellsTheHitBodysObjectTheParameterAndTheValue) {
    TestGame g(Register);
    // The ray runs at height 1, through the middle of the box, whose near face is at z = 1.5 -
    // 0.25 = 1.25.
    g.Scene("S", json::array({Controller({{"mask", {3}}}), Target({0, 1, 1.5}, true, 3)}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.world().Call(g.Obj("/Player"), "SendDamage", Value(5));
    auto& got = g.Get<ParameterProbe>("/Target").received;
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 2u);
    EXPECT_EQ(*got[0][0].As<std::string>(), "Damage");
    EXPECT_EQ(*got[0][1].As<int>(), 5);
}

TEST(PlayerController, SendDamageSendsNothingWhenItsRayMeetsNothing) {
    struct Case {
        const char* name;
        json settings;
        json rotation;
        json targetPos;
    };
    // Each case changes one thing from the scene that does hit. A reach of 1 stops short of the
    // near face at 1.25, and a target at height 0 spans y from -0.25 to 0.25, well below a ray at
    // height 1.
    const Case cases[] = {
        {"the default empty mask", json::object(), {0, 0, 0}, {0, 1, 1.5}},
        {"a mask without the target's layer", {{"mask", {1, 2}}}, {0, 0, 0}, {0, 1, 1.5}},
        {"out of reach", {{"mask", {3}}, {"damageDistance", 1}}, {0, 0, 0}, {0, 1, 1.5}},
        {"at the object's own height", {{"mask", {3}}}, {0, 0, 0}, {0, 0, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(Register);
        g.Scene("S",
                json::array({Controller(c.settings, c.rotation), Target(c.targetPos, true, 3)}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.world().Call(g.Obj("/Player"), "SendDamage", Value(5));
        EXPECT_TRUE(g.Get<ParameterProbe>("/Target").received.empty());
        // The empty probe shows that nothing arrived; this count shows that no message was sent to
        // any other object either.
        EXPECT_EQ(g.Count("message", {{"name", "SetParameter"}}), 0u);
    }
}

TEST(PlayerController, TheRayStartsOneWorldUnitUpEvenWhenTheObjectIsTilted) {
    TestGame g(Register);
    // Rolled onto its side: its own up points along -X, one world unit up stays +Y.
    g.Scene("S",
            json::array({Controller({{"mask", {3}}}, {0, 0, 90}), Target({0, 1, 1.5}, true, 3)}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.world().Call(g.Obj("/Player"), "SendDamage", Value(2));
    EXPECT_EQ(g.Get<ParameterProbe>("/Target").received.size(), 1u);
}

TEST(PlayerController, AMissingReceiverIsAnEngineErrorAndSendDamageCarriesOn) {
    TestGame g(Register);
    // The target has a body and a collider but no probe, so the ray hits and the message finds
    // nobody to take it.
    g.Scene("S", json::array({Controller({{"mask", {3}}}), Target({0, 1, 1.5}, false, 3)}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.world().Call(g.Obj("/Player"), "SendDamage", Value(5));
    g.world().Call(g.Obj("/Player"), "SendDamage", Value(6));
    // Two calls give two errors, so the first failure did not prevent the second call from casting
    // and sending again.
    EXPECT_EQ(
        g.log().CountOf(LogLevel::Error, "Message 'SetParameter' sent to /Target has no receiver"),
        2);
}
