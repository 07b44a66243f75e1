// Health, the two forms of the damage message, and what each handler does on death.
#include "kits/shooter/DamageHandler.h"

#include "host/Requirements.h"
#include "kits/shooter/ObjectPool.h"

namespace gloam {

// Turns damage messages into a falling health count and, at its end, one death. Damage unpacks
// either form of the message and passes it to ApplyDamage, which subtracts, remembers the type and
// calls the virtual Die when health runs out. The player and enemy handlers override Die: they run
// the base version first, for the trace, the count and the bindings, and then may start a step
// that waits before it loads a scene or removes the object.
static const char* const kDamageTypeNames[] = {"Unspecified", "KillZone", "Fall",
                                               "Impact",      "Bullet",   "Explosion"};

void DamageHandler::Visit(SettingsVisitor& v) {
    v("health", health, {"hit points; the object dies when they reach 0"});
    v("onDeath", onDeath, {"operations run, in order, once, when health first reaches 0"});
}

void DamageHandler::Require(Requirements& r) const {
    r.Above("health", health, 0, "the object dies at its first hit, however small");
    RequireBindings(r, "onDeath", onDeath, *this);
}

const OpTable& DamageHandler::Ops() const {
    static const OpTable t{Bind("Damage", &DamageHandler::Damage)};
    return t;
}

void DamageHandler::Damage(const Value& arg) {
    if (const DamageRecord* r = arg.As<DamageRecord>()) {
        ApplyDamage(r->amount, r->type);
    } else if (arg.Type() == ArgType::Float || arg.Type() == ArgType::Int) {
        // A bare number carries no type, so lastDamageType() reads Unspecified after it, even if
        // an earlier hit had a type.
        ApplyDamage(arg.AsFloat(), DamageType::Unspecified);
    } else {
        LogError(std::string("Operation 'Damage' of ") + TypeName() + " on " + gameObject().Path() +
                 " takes a number or a damage record, not " + ArgTypeName(arg.Type()));
    }
}

void DamageHandler::ApplyDamage(float amount, DamageType type) {
    // Hits after death change nothing, so health and lastType_ keep the values the killing hit
    // left.
    if (dead_) return;
    health -= amount;
    lastType_ = type;
    if (world().trace().On()) {
        // The value indexes kDamageTypeNames, so that table must keep the order of the enum and
        // the bound 6 must match its length. A value outside 0 to 5 is traced as Unspecified.
        const int ti = static_cast<int>(type);
        world().trace().Emit("shooter.damage",
                             {{"obj", gameObject().Path()},
                              {"amount", amount},
                              {"health", health},
                              {"type", ti >= 0 && ti < 6 ? kDamageTypeNames[ti] : "Unspecified"}});
    }
    // Health is not clamped: 10 hit by 25 leaves -15, hence a test for 0 or less.
    if (health <= 0) {
        // Set before Die because an onDeath operation may damage this same object; the check at
        // the top of ApplyDamage then stops a second death.
        dead_ = true;
        Die();
    }
}

void DamageHandler::Die() {
    if (world().trace().On()) world().trace().Emit("shooter.death", {{"obj", gameObject().Path()}});
    world().stats().Add("deaths");
    for (const Binding& b : onDeath)
        b.Invoke(gameObject());
}

void PlayerDamageHandler::Visit(SettingsVisitor& v) {
    DamageHandler::Visit(v);
    v("deathScene", deathScene, {"scene loaded when the player dies"});
    v("deathDelay", deathDelay, {"wait before the death scene loads", "s"});
}

void PlayerDamageHandler::Require(Requirements& r) const {
    DamageHandler::Require(r);
    r.AtLeast("deathDelay", deathDelay, 0, "a wait cannot run backwards");
}

void PlayerDamageHandler::Die() {
    DamageHandler::Die();
    // An empty scene name starts no step, and the player stays in the current scene.
    if (!deathScene.empty()) StartStep(LoadDeathScene());
}

Step PlayerDamageHandler::LoadDeathScene() {
    if (deathDelay > 0) co_await WaitSeconds{deathDelay};
    world().scenes().LoadSceneAsync(deathScene, this);
}

void EnemyDamageHandler::Visit(SettingsVisitor& v) {
    DamageHandler::Visit(v);
    v("removeOnDeath", removeOnDeath, {"destroys the object when it dies"});
    v("removeDelay", removeDelay, {"wait before a dead object is destroyed", "s"});
}

void EnemyDamageHandler::Require(Requirements& r) const {
    DamageHandler::Require(r);
    r.AtLeast("removeDelay", removeDelay, 0, "a wait cannot run backwards");
}

void EnemyDamageHandler::Die() {
    DamageHandler::Die();
    if (removeOnDeath) StartStep(RemoveBody());
}

Step EnemyDamageHandler::RemoveBody() {
    if (removeDelay > 0) co_await WaitSeconds{removeDelay};
    ObjectPool::Remove(gameObject());
}

} // namespace gloam
