// The shooter kit's object pool, timer, decal manager, layer numbering and adjusted time
// scale.
#include "ShooterCombatScenes.h"

using namespace gloam;
using namespace gloam::test;

namespace {

// Prepares the probe template and a scene "S" holding just the given objects, then starts the
// game. The result of Start is handed back so that a test can ASSERT on it before touching the
// world. The tests below lean on this order: Probe() looks up the template that was added here,
// and the Of() lookups need the running world.
bool StartEmpty(TestGame& g, json objects = json::array()) {
    AddProbeProjectile(g, {1, 1, 1});
    g.Scene("S", objects);
    return g.Start();
}

// Dereferences the lookup without a check, so call it only after StartEmpty has added the
// template. The pool tests pass the same reference to Take and IdleCount.
const Template& Probe(TestGame& g) {
    return *g.world().assets().Get<Template>("Probe");
}

// Counts the times the timer ran its operation.
class Ticker : public Behaviour {
    GLOAM_COMPONENT(Ticker)
public:
    // One entry per run, holding the game time of that run, so the size gives the number of runs.
    std::vector<double> at;
    void Tick() { at.push_back(world().time().time); }
};

} // namespace

// ---------------------------------------------------------------- layers and time

TEST(ShooterLayers, TheBulletMaskLeavesOutExactlyItsSevenLayersAndTheOtherAddsThePlayer) {
    // Layer 30 is in this set, yet BulletAndPlayerMask must contain it: it is the one layer on
    // which the two masks differ.
    const std::set<int> left = {2, 4, 24, 26, 27, 29, 30};
    for (int layer = 0; layer < 32; ++layer) {
        // count() gives 0 or 1, so layer 4 expects false and layer 3 expects true.
        EXPECT_EQ(ShooterLayers::BulletMask.Contains(layer), !left.count(layer)) << layer;
        EXPECT_EQ(ShooterLayers::BulletAndPlayerMask.Contains(layer),
                  layer == 30 || !left.count(layer))
            << layer;
    }
}

TEST(ShooterLayers, TheAdjustedTimeScaleIsOneOverTimeScaleTimesTheStepRatio) {
    struct Case {
        double timeScale, fixedDt, expected;
    };
    // The step ratio is the fixed step over 0.02. For the last case, 1 / 2 times 0.04 / 0.02 gives
    // 0.5 * 2 = 1; for the third, 1 / 1 times 0.01 / 0.02 gives 0.5.
    const Case cases[] = {{1, 0.02, 1}, {0.5, 0.02, 2}, {1, 0.01, 0.5}, {2, 0.04, 1}};
    for (const Case& c : cases) {
        Time t;
        t.timeScale = c.timeScale;
        t.fixedDeltaTime = c.fixedDt;
        EXPECT_DOUBLE_EQ(AdjustedTimeScale(t), c.expected);
    }
}

// ---------------------------------------------------------------- pool

TEST(ObjectPool, AReturnedCopyIsSwitchedOffAndTheNextRequestEnablesItAgain) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g)) << g.ProblemText();
    ObjectPool& pool = ObjectPool::Of(g.world());
    GameObject* a = pool.Take(Probe(g), Vec3(1, 2, 3), Identity());
    ASSERT_NE(a, nullptr);
    // A scale the template does not have; without it the scale check after the second Take would
    // pass even if nothing were reset.
    a->transform().SetLocalScale(Vec3(7));
    // Remove is given no pool, so the copy itself has to lead back to the one that made it.
    ObjectPool::Remove(*a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(pool.IdleCount(Probe(g)), 1u);
    GameObject* b = pool.Take(Probe(g), Vec3(4, 5, 6), EulerToQuat(Vec3(0, 90, 0)));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(b->activeSelf());
    // One enable from the first Take and one from the reuse.
    EXPECT_EQ(b->GetComponent<ProbeProjectile>()->enables, 2);
    EXPECT_EQ(b->transform().position(), Vec3(4, 5, 6));
    EXPECT_EQ(b->transform().localScale(), Vec3(1)) << "the template's scale";
    EXPECT_EQ(pool.created(), 1u);
    EXPECT_EQ(pool.reused(), 1u);
    EXPECT_EQ(pool.IdleCount(Probe(g)), 0u);
}

TEST(ObjectPool, ACopyOnAnObjectComesBackAsARootWhenReturned) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g, json::array({{{"name", "Wall"}}}))) << g.ProblemText();
    ObjectPool& pool = ObjectPool::Of(g.world());
    GameObject* a = pool.Take(Probe(g), Vec3(0), Identity());
    // Stands for a copy stuck to a surface, such as a mark on a wall.
    a->transform().SetParent(&g.Obj("/Wall").transform());
    ObjectPool::Remove(*a);
    EXPECT_EQ(a->transform().parent(), nullptr);
    // The copy has to be a root by now, or destroying the wall would take the idle copy with it
    // and leave the pool holding a dead object.
    g.world().Destroy(g.Obj("/Wall"));
    g.Step(1);
    EXPECT_EQ(pool.IdleCount(Probe(g)), 1u) << "not taken along by its old parent";
}

TEST(ObjectPool, RemovingWhatNoPoolMadeRemovesItAtTheEndOfTheFrame) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g, json::array({{{"name", "Crate"}}})));
    ObjectPool::Remove(g.Obj("/Crate"));
    // The crate can still be found because removal waits for the end of the frame; the step below
    // completes it.
    EXPECT_NE(g.world().Find("/Crate"), nullptr);
    g.Step(1);
    EXPECT_EQ(g.world().Find("/Crate"), nullptr);
}

TEST(ObjectPool, SpawningWithoutAnEnabledPoolCreatesAFreshCopyEachTime) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g)) << g.ProblemText();
    ObjectPool& pool = ObjectPool::Of(g.world());
    pool.SetEnabled(false);
    // The pool is passed although it is disabled, so Spawn itself has to decide to bypass it.
    GameObject* a = ObjectPool::Spawn(g.world(), Probe(g), Vec3(0), Identity(), &pool);
    ObjectPool::Remove(*a);
    GameObject* b = ObjectPool::Spawn(g.world(), Probe(g), Vec3(0), Identity(), &pool);
    // The first copy still exists until the step below, so the two addresses can be compared
    // meaningfully.
    EXPECT_NE(a, b);
    g.Step(1);
    EXPECT_EQ(Named(g.world(), "Probe", false).size(), 1u);
}

TEST(ObjectPool, IdleCopiesBeyondTheLimitAreRemovedInstead) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(
        g, json::array({{{"name", "Kit"},
                         {"components",
                          json::array({{{"type", "ObjectPool"}, {"maxIdlePerTemplate", 2}}})}}})));
    ObjectPool& pool = ObjectPool::Of(g.world());
    // Proves that the limit of 2 set in the scene is the one in force for the rest of the test.
    EXPECT_EQ(&pool.gameObject(), &g.Obj("/Kit")) << "the scene's own pool";
    std::vector<GameObject*> copies;
    // All four are taken before any is returned; returning them one by one would reuse a single
    // copy and never reach the limit.
    for (int i = 0; i < 4; ++i)
        copies.push_back(pool.Take(Probe(g), Vec3(0), Identity()));
    for (GameObject* c : copies)
        ObjectPool::Remove(*c);
    g.Step(1);
    EXPECT_EQ(pool.IdleCount(Probe(g)), 2u);
    // Idle copies still exist as objects, so two of the four remain in the world.
    EXPECT_EQ(Named(g.world(), "Probe", false).size(), 2u);
}

// ---------------------------------------------------------------- timer

void RegisterTimerTests(Registry& r) {
    RegisterShooterCombatTests(r);
    r.Add<Ticker>();
}

json TickerScene() {
    return json::array({{{"name", "T"}, {"components", json::array({{{"type", "Ticker"}}})}}});
}

TEST(ShooterTimer, RunsTheOperationOnceAfterItsSecondsOfGameTime) {
    TestGame g(RegisterTimerTests);
    ASSERT_TRUE(StartEmpty(g, TickerScene()));
    auto& ticker = g.Get<Ticker>("/T");
    ShooterTimer::Of(g.world()).After(ticker, 0.5, &Ticker::Tick);
    g.StepSeconds(0.4);
    EXPECT_TRUE(ticker.at.empty());
    // Game time stands at about 0.4 here. Two seconds of stepping at scale 0 must not bring the
    // operation any closer to 0.5.
    g.world().time().timeScale = 0;
    g.StepSeconds(2);
    EXPECT_TRUE(ticker.at.empty()) << "waits while time stands still";
    g.world().time().timeScale = 1;
    // Takes game time to about 0.6, past the due time.
    g.StepSeconds(0.2);
    ASSERT_EQ(ticker.at.size(), 1u);
    // The operation runs on a frame, not at the exact instant, so a frame and a half at 60 frames
    // a second (0.025 s) is allowed.
    EXPECT_NEAR(ticker.at[0], 0.5, 1.5 / 60);
    // Long enough for three more runs if the timer repeated.
    g.StepSeconds(2);
    EXPECT_EQ(ticker.at.size(), 1u);
}

TEST(ShooterTimer, DoesNothingWhenItsComponentIsGone) {
    TestGame g(RegisterTimerTests);
    ASSERT_TRUE(StartEmpty(g, TickerScene()));
    auto& ticker = g.Get<Ticker>("/T");
    int ran = 0;
    ShooterTimer::Of(g.world()).After(ticker, 0.5, [&](Component&) { ++ran; });
    // Destroys the component alone; its object stays. The reference must not be used after this.
    g.world().Destroy(ticker);
    g.StepSeconds(1);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(g.log().CountLevel(LogLevel::Error), 0);
    // The entry has to be dropped as well as skipped, or the timer would keep entries for dead
    // components.
    EXPECT_EQ(ShooterTimer::Of(g.world()).pending(), 0u);
}

// ---------------------------------------------------------------- decals

TEST(DecalManager, KeepsItsNumberFadesTheOldestOutOverItsTimeAndThenRemovesIt) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g, json::array({{{"name", "Kit"},
                                            {"components", json::array({{{"type", "DecalManager"},
                                                                         {"maxDecals", 3},
                                                                         {"fadeTime", 2}}})}}})));
    DecalManager& decals = DecalManager::Of(g.world());
    ObjectPool& pool = ObjectPool::Of(g.world());
    std::vector<GameObject*> marks;
    for (int i = 0; i < 4; ++i) {
        // The marks come from the pool, which is why a faded one is expected back there and not
        // destroyed.
        marks.push_back(pool.Take(Probe(g), Vec3(0), Identity()));
        decals.Adopt(*marks.back());
    }
    // The fourth mark exceeds the limit of 3, so the first moves from the held marks to the fading
    // ones; count() leaves fading marks out.
    EXPECT_EQ(decals.count(), 3u);
    EXPECT_EQ(decals.fading(), 1u);
    EXPECT_EQ(g.Count("decal.fade", {{"obj", "/Probe"}}), 1u);
    auto* oldest = marks[0]->GetComponent<Renderer>();
    g.StepSeconds(1);
    // One second of a two-second fade leaves 1 - 1/2 = 0.5; the tolerance absorbs frame rounding.
    EXPECT_NEAR(oldest->color.a, 0.5f, 0.02f);
    EXPECT_TRUE(marks[0]->activeSelf());
    // Brings the total to 2.05 s, a little past the fade time so that rounding to frames cannot
    // leave the mark unfinished.
    g.StepSeconds(1.05);
    EXPECT_FALSE(marks[0]->activeSelf()) << "back in the pool";
    EXPECT_EQ(oldest->color.a, 1) << "unfaded for its next use";
    EXPECT_EQ(decals.fading(), 0u);
    EXPECT_EQ(pool.IdleCount(Probe(g)), 1u);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(marks[i]->activeSelf());
}

TEST(DecalManager, HandingOverAMarkItHoldsMakesItTheNewest) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g));
    DecalManager& decals = DecalManager::Of(g.world());
    decals.maxDecals = 2;
    // With no fade time a displaced mark is switched off inside Adopt, so the test needs no steps.
    decals.fadeTime = 0;
    ObjectPool& pool = ObjectPool::Of(g.world());
    GameObject* a = pool.Take(Probe(g), Vec3(0), Identity());
    GameObject* b = pool.Take(Probe(g), Vec3(0), Identity());
    GameObject* c = pool.Take(Probe(g), Vec3(0), Identity());
    decals.Adopt(*a);
    decals.Adopt(*b);
    // The order changes from a, b to b, a. The count must stay at 2, since a mark is held once
    // however often it is handed over.
    decals.Adopt(*a);
    EXPECT_EQ(decals.count(), 2u);
    decals.Adopt(*c); // b is now the oldest; no fade time: it goes at once
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(decals.Holds(*a));
    EXPECT_TRUE(decals.Holds(*c));
}

TEST(DecalManager, MarksThatWentWithTheirSurfaceAreForgotten) {
    TestGame g(RegisterShooterCombatTests);
    ASSERT_TRUE(StartEmpty(g, json::array({{{"name", "Wall"}}})));
    DecalManager& decals = DecalManager::Of(g.world());
    decals.maxDecals = 1;
    ObjectPool& pool = ObjectPool::Of(g.world());
    GameObject* a = pool.Take(Probe(g), Vec3(0), Identity());
    a->transform().SetParent(&g.Obj("/Wall").transform());
    decals.Adopt(*a);
    // The mark is a child of the wall and goes with it, without the manager being told.
    g.world().Destroy(g.Obj("/Wall"));
    g.Step(1);
    GameObject* b = pool.Take(Probe(g), Vec3(0), Identity());
    decals.Adopt(*b);
    EXPECT_EQ(decals.count(), 1u);
    // Were the dead mark still counted, the new one would exceed the limit of 1 and start a fade
    // on an object that is gone.
    EXPECT_EQ(decals.fading(), 0u);
}
