// The shooter kit's damage handlers: health from both message forms, the death event once,
// the player's death scene and the enemy's removal.
#include "ShooterCombatScenes.h"
#include "kits/shooter/DamageRecord.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Counts "Mourn" calls, the death bindings' target in these tests.
class Mourner : public Behaviour {
    GLOAM_COMPONENT(Mourner)
public:
    // Calls since this component was created; each test case builds its own TestGame, so a count
    // never carries over from another handler type.
    int calls = 0;
    const OpTable& Ops() const override {
        // The name bound here has to match the "op" string that Handler() writes into onDeath,
        // since the binding finds the method by that text.
        static const OpTable t{Bind("Mourn", &Mourner::Mourn)};
        return t;
    }
    void Mourn() { ++calls; }
};

// Adds Mourner to the kit's own components so that scenes can name it as a "type".
void Register(Registry& r) {
    RegisterShooterCombat(r);
    r.Add<Mourner>();
}

DamageRecord Record(float amount, DamageType type) {
    DamageRecord r;
    r.amount = amount;
    r.type = type;
    return r;
}

// Settings are laid over the defaults key by key, so passing "health" or "onDeath" replaces the
// whole default value. The death binding names no target object; the scenes here in which a
// handler dies put a Mourner beside it.
json Handler(const char* type, json settings = json::object()) {
    json h = {{"type", type}, {"health", 10}, {"onDeath", json::array({{{"op", "Mourn"}}})}};
    for (auto& [k, v] : settings.items())
        h[k] = v;
    return h;
}

} // namespace

TEST(DamageHandler, BothFormsLowerHealthAndDeathComesOnceAtZero) {
    for (const char* type : {"PlayerDamageHandler", "EnemyDamageHandler"}) {
        SCOPED_TRACE(type);
        TestGame g(Register);
        g.Scene("S", json::array(
                         {{{"name", "Who"},
                           {"components", json::array({Handler(type), {{"type", "Mourner"}}})}}}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        GameObject& who = g.Obj("/Who");
        // Fetched by the base type, so the same checks serve the player's and the enemy's handler.
        auto* h = who.GetComponent<DamageHandler>();
        who.SendMessage("Damage", Value(Record(4, DamageType::Bullet)), false);
        EXPECT_FLOAT_EQ(h->health, 6);
        EXPECT_EQ(h->lastDamageType(), DamageType::Bullet);
        // A bare number works as a float or an integer: 6 - 2.5 - 1 leaves 2.5.
        who.SendMessage("Damage", Value(2.5f), false);
        who.SendMessage("Damage", Value(1), false);
        EXPECT_FLOAT_EQ(h->health, 2.5f);
        EXPECT_FALSE(h->dead());
        // 2.5 - 3 gives -0.5: health is not clamped at zero, and the later hit of 5 must leave
        // that value alone.
        who.SendMessage("Damage", Value(Record(3, DamageType::Explosion)), false);
        EXPECT_TRUE(h->dead());
        who.SendMessage("Damage", Value(5.0f), false);
        EXPECT_FLOAT_EQ(h->health, -0.5f) << "the dead take no more";
        EXPECT_EQ(g.Get<Mourner>("/Who").calls, 1);
        EXPECT_EQ(g.Count("shooter.death"), 1u);
        EXPECT_EQ(g.world().stats().Get("deaths"), 1);
        auto hits = g.Events("shooter.damage");
        // Damage of 4, 2.5, 1 and 3 is traced; the hit on the dead handler adds no event, so index
        // 3 is the explosion.
        ASSERT_EQ(hits.size(), 4u);
        EXPECT_EQ(hits[3]["type"], "Explosion");
    }
}

TEST(DamageHandler, AnArgumentThatIsNoAmountIsReportedAndChangesNothing) {
    TestGame g(Register);
    g.Scene("S", json::array({{{"name", "Who"},
                               {"components", json::array({Handler("EnemyDamageHandler")})}}}));
    ASSERT_TRUE(g.Start());
    g.Obj("/Who").SendMessage("Damage", Value("a lot"), false);
    EXPECT_FLOAT_EQ(g.Obj("/Who").GetComponent<DamageHandler>()->health, 10);
    EXPECT_TRUE(g.log().Contains(LogLevel::Error, "Operation 'Damage' of EnemyDamageHandler on "
                                                  "/Who takes a number or a damage record, not "
                                                  "a text"));
}

TEST(PlayerDamageHandler, DeathLoadsTheSceneItsSettingsNameAfterTheDelay) {
    TestGame g(Register);
    g.Scene("Arena",
            json::array({{{"name", "Player"},
                          {"components",
                           json::array({Handler("PlayerDamageHandler",
                                                {{"deathScene", "GameOver"}, {"deathDelay", 1}}),
                                        {{"type", "Mourner"}}})}}}));
    g.Scene("GameOver", json::array({{{"name", "Sign"}}}));
    ASSERT_TRUE(g.Start("Arena")) << g.ProblemText();
    // 20 against a health of 10 kills in one message and starts the one-second delay.
    g.Obj("/Player").SendMessage("Damage", Value(20.0f), false);
    g.StepSeconds(0.9);
    EXPECT_EQ(g.engine().ActiveSceneName(), "Arena");
    // 1.1 seconds in total, just past the delay.
    g.StepSeconds(0.2);
    EXPECT_EQ(g.engine().ActiveSceneName(), "GameOver");
}

TEST(EnemyDamageHandler, DeathRemovesTheEnemyWhenItsSettingsSaySo) {
    for (bool remove : {true, false}) {
        SCOPED_TRACE(remove);
        TestGame g(Register);
        g.Scene("S", json::array({{{"name", "Enemy"},
                                   {"components", json::array({Handler("EnemyDamageHandler",
                                                                       {{"removeOnDeath", remove},
                                                                        {"removeDelay", 0.5}}),
                                                               {{"type", "Mourner"}}})}}}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        // Damage equal to the health brings it to exactly 0, which already counts as death.
        g.Obj("/Enemy").SendMessage("Damage", Value(10.0f), false);
        g.StepSeconds(0.4);
        EXPECT_NE(g.world().Find("/Enemy"), nullptr);
        // 0.6 seconds in total, past the removeDelay of 0.5; with removeOnDeath false the enemy
        // must still be found.
        g.StepSeconds(0.2);
        EXPECT_EQ(g.world().Find("/Enemy") == nullptr, remove);
    }
}
