// Turns every damage message reaching its object into a named event, carrying the amount,
// for each of the object's Tavex behaviours, in component order.
#pragma once

#include "host/World.h"
#include "kits/shooter/DamageRecord.h"
#include "kits/tavex/TavexBehaviour.h"

#include <string>
#include <vector>

namespace gloam {

class DamageReceiver : public Behaviour {
    GLOAM_COMPONENT(DamageReceiver)
public:
    std::string tavexMesssage = "Damage";

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;

    // The damage message, in either form.
    void Damage(const Value& arg);
    void Damage(const DamageRecord& record);
    void Damage(float amount);

    size_t behaviourCount() const { return behaviours.size(); }

private:
    void TakeBehaviours();
    std::vector<Ref<TavexBehaviour>> behaviours;
    bool taken_ = false;
};

} // namespace gloam
