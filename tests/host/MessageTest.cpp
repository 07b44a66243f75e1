// Named messages: to an object, upwards through its ancestors, broadcast below it; required
// receivers; argument types.
#include "HostWorld.h"

using namespace gloam;
using namespace gloam::test;
using ::testing::ElementsAre;

namespace {
// Messages are sent by name to a small tree of objects, and the receivers write what reached them
// into g_heard, which the tests compare. Ear and Grower publish their methods by name through
// Ops(), and Tree supplies a fresh world with a log for refused or failed sends. g_heard is shared
// by all the tests, so Tree's constructor clears it, and building another Tree wipes what was
// heard before. A send returns how many components it reached.
std::vector<std::string> g_heard;

// A kit's own kind of value, as a message carries it.
class Hit : public MessageRecord {
public:
    explicit Hit(float amount = 0) : strength(amount) {}
    float strength;
    // Used in refusals: a Hit sent to an operation wanting text is reported as "takes a text, not
    // a hit".
    const char* KindName() const override { return "a hit"; }
    // Lets a receiver that only wants a number read the record: Hit(7) gives Damage the amount 7.
    float AsNumber() const override { return strength; }
    TraceValue ToTrace() const override { return TraceValue::Record({{"strength", strength}}); }
};

class Ear : public Behaviour {
    GLOAM_COMPONENT(Ear)
public:
    // Taking a Value accepts numbers and records alike; As<Hit>() tells them apart. The cast to
    // int keeps the entry short, "amount 5" and not "amount 5.000000".
    void Damage(const Value& v) {
        g_heard.push_back(gameObject().name() + ":" + (v.As<Hit>() ? "record " : "amount ") +
                          std::to_string(static_cast<int>(v.AsFloat())));
    }
    void Ping() { g_heard.push_back(gameObject().name() + ":ping"); }
    void Pong() { g_heard.push_back(gameObject().name() + ":pong"); }
    void Named(std::string s) { g_heard.push_back(gameObject().name() + ":" + s); }
    Step Later() {
        g_heard.push_back(gameObject().name() + ":later.begin");
        co_await WaitSeconds{0.1};
        g_heard.push_back(gameObject().name() + ":later.end");
    }
    Step FailsAtOnce() {
        throw std::runtime_error("jammed");
        // Never reached, but its presence makes this function a coroutine, so the exception goes
        // to the coroutine's promise and not straight to the caller.
        co_await NextFrame{};
    }
    const OpTable& Ops() const override {
        // Built on the first call and shared by every Ear, so the returned reference stays valid.
        static const OpTable t{
            Bind("Damage", &Ear::Damage), Bind("Ping", &Ear::Ping),
            Bind("Pong", &Ear::Pong),     Bind("Named", &Ear::Named),
            Bind("Later", &Ear::Later),   Bind("FailsAtOnce", &Ear::FailsAtOnce)};
        return t;
    }
};

// Adds an Ear to its own object when pinged, before the components after it hear the ping.
class Grower : public Behaviour {
    GLOAM_COMPONENT(Grower)
public:
    void Ping() {
        g_heard.push_back("grow");
        gameObject().AddComponent<Ear>();
    }
    const OpTable& Ops() const override {
        static const OpTable t{Bind("Ping", &Grower::Ping)};
        return t;
    }
};

struct Tree {
    // Members are initialised in declaration order: the world has to come before the objects it
    // creates, and each parent before its child.
    World w;
    MemoryLogSink log;
    GameObject& root = w.CreateObject("Root");
    GameObject& mid = w.CreateObject("Mid", &root.transform());
    GameObject& leaf = w.CreateObject("Leaf", &mid.transform());
    Tree() {
        w.log().AddSink(&log);
        g_heard.clear();
        root.AddComponent<Ear>();
        // Leaf gets two Ears, so one send there is heard twice, and Mid gets none, which makes it
        // the object without a receiver.
        leaf.AddComponent<Ear>();
        leaf.AddComponent<Ear>();
    }
};
} // namespace

TEST(Messages, UpwardsReachesTheObjectThenEachAncestorInOrder) {
    Tree t;
    // Two Ears on Leaf, none on Mid and one on Root make 3; the silent Mid does not stop the
    // climb.
    EXPECT_EQ(t.leaf.SendMessageUpwards("Damage", Value(5.0f)), 3);
    EXPECT_THAT(g_heard, ElementsAre("Leaf:amount 5", "Leaf:amount 5", "Root:amount 5"));
}

TEST(Messages, BroadcastReachesTheObjectAndEveryActiveDescendant) {
    Tree t;
    EXPECT_EQ(t.root.BroadcastMessage("Ping"), 3);
    // Leaf is still active itself but has an inactive parent, so its two Ears drop out and the
    // count falls from 3 to 1.
    t.mid.SetActive(false);
    g_heard.clear();
    EXPECT_EQ(t.root.BroadcastMessage("Ping"), 1);
    EXPECT_THAT(g_heard, ElementsAre("Root:ping"));
}

TEST(Messages, AMissingRequiredReceiverIsAnErrorAndAnOptionalOneIsNot) {
    Tree t;
    EXPECT_EQ(t.mid.SendMessage("Damage", Value(1.0f), false), 0);
    // Checked before the required send, since both sends return 0 and only the log tells them
    // apart.
    EXPECT_EQ(t.log.CountLevel(LogLevel::Error), 0);
    EXPECT_EQ(t.mid.SendMessage("Damage", Value(1.0f), true), 0);
    EXPECT_TRUE(
        t.log.Contains(LogLevel::Error, "Message 'Damage' sent to /Root/Mid has no receiver"));
}

TEST(Messages, ArgumentsArriveAsSentOrAreRefusedWithAnError) {
    Tree t;
    t.root.SendMessage("Damage", Value(Hit(7)));
    t.root.SendMessage("Damage", Value(3)); // a whole number passes where any value is taken
    t.root.SendMessage("Named", Value(std::string("hi")));
    t.root.SendMessage("Named", Value(2.5f));
    t.root.SendMessage("Named", Value(Hit(1)));
    // Five sends leave three entries: a refused argument means that the method is not called at
    // all.
    EXPECT_THAT(g_heard, ElementsAre("Root:record 7", "Root:amount 3", "Root:hi"));
    EXPECT_TRUE(t.log.Contains(LogLevel::Error,
                               "Operation 'Named' of Ear on /Root takes a text, not a number"));
    EXPECT_TRUE(t.log.Contains(LogLevel::Error,
                               "Operation 'Named' of Ear on /Root takes a text, not a hit"));
}

TEST(Messages, AnOperationThatReturnsAStepIsStartedAsAStepOfItsComponent) {
    Tree t;
    t.root.SendMessage("Later");
    // The part before the first wait runs inside SendMessage, before any frame is stepped.
    EXPECT_THAT(g_heard, ElementsAre("Root:later.begin"));
    StepWorld(t.w, 2, 0.1);
    EXPECT_THAT(g_heard, ElementsAre("Root:later.begin", "Root:later.end"));
}

TEST(Messages, AStepOperationThatFailsBeforeItsFirstWaitIsLoggedAsAnError) {
    Tree t;
    // The failing receiver still counts as reached, and the exception does not come out of
    // SendMessage.
    EXPECT_EQ(t.root.SendMessage("FailsAtOnce"), 1);
    EXPECT_TRUE(t.log.Contains(LogLevel::Error, "jammed (in FailsAtOnce of Ear on /Root)"));
}

TEST(Messages, RepeatedSendsFollowTheObjectsComponentsAndTheNamesText) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> between; // after a first ping, before the second
        std::vector<std::string> second;    // what the second send is heard as
    };
    const std::vector<Case> cases = {
        {"a receiver added",
         [](Tree& t) { t.leaf.AddComponent<Ear>(); },
         {"Leaf:ping", "Leaf:ping", "Leaf:ping"}},
        {"a receiver removed",
         [](Tree& t) {
             t.w.Destroy(*t.leaf.GetComponent<Ear>());
             // Destroy only queues the removal; without this frame the first Ear would still be
             // there for the second send.
             StepWorld(t.w);
         },
         {"Leaf:ping"}},
        {"other names sent in between",
         [](Tree& t) {
             t.leaf.SendMessage("Pong");
             t.leaf.SendMessage("Named", Value(std::string("x")));
             t.leaf.SendMessage("Damage", Value(1.0f));
             g_heard.clear();
         },
         {"Leaf:ping", "Leaf:ping"}},
        {"a receiver that adds one during the send",
         [](Tree& t) {
             t.leaf.AddComponent<Grower>();
             // Leaf now holds Ear, Ear, Grower, Ear. The Ear that Grower adds during the send goes
             // to the end and hears the same ping, which gives two pings, "grow", then two more.
             t.leaf.AddComponent<Ear>();
         },
         {"Leaf:ping", "Leaf:ping", "grow", "Leaf:ping", "Leaf:ping"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Tree t;
        // The first send comes before the change, so anything remembered about "Ping" on this
        // object has to be brought up to date for the second.
        EXPECT_EQ(t.leaf.SendMessage("Ping"), 2);
        tc.between(t);
        g_heard.clear();
        t.leaf.SendMessage("Ping");
        EXPECT_EQ(g_heard, tc.second);
    }
    // One buffer holding another name of the same length reaches that name's receivers.
    Tree t;
    std::string name = "Ping";
    t.leaf.SendMessage(name);
    // The text becomes "Pong" in the same buffer, so a lookup remembered by address or length
    // alone would still deliver a ping.
    name[1] = 'o';
    g_heard.clear();
    t.leaf.SendMessage(name);
    EXPECT_THAT(g_heard, ElementsAre("Leaf:pong", "Leaf:pong"));
}
