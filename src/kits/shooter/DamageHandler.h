// The shooter kit's damage handlers: a health counter answering both forms of the damage
// message (a bare amount or a damage record), with a death event when health runs out.
#pragma once

#include "host/Button.h"
#include "host/World.h"
#include "kits/shooter/DamageRecord.h"

#include <vector>

namespace gloam {

class DamageHandler : public Behaviour {
public:
    float health = 100;
    std::vector<Binding> onDeath; // operations run once, when health first reaches 0

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    // The damage message: a number (the amount) or a damage record.
    void Damage(const Value& arg);
    void ApplyDamage(float amount, DamageType type);
    bool dead() const { return dead_; }
    DamageType lastDamageType() const { return lastType_; }

protected:
    // Runs once, when health first reaches 0: the trace, the summary's count, the bindings.
    virtual void Die();

private:
    bool dead_ = false;
    DamageType lastType_ = DamageType::Unspecified;
};

// On the player's root: death loads the scene its settings name.
class PlayerDamageHandler : public DamageHandler {
    GLOAM_COMPONENT(PlayerDamageHandler)
public:
    SceneName deathScene; // none: stay in the scene
    float deathDelay = 0; // seconds of game time between death and the load

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;

protected:
    void Die() override;

private:
    Step LoadDeathScene();
};

// On an enemy: death may take the enemy out of the scene after a delay.
class EnemyDamageHandler : public DamageHandler {
    GLOAM_COMPONENT(EnemyDamageHandler)
public:
    bool removeOnDeath = false;
    float removeDelay = 0; // seconds of game time

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;

protected:
    void Die() override;

private:
    Step RemoveBody();
};

} // namespace gloam
