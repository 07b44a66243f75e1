// Forwarding damage to the object's state machines.
#include "combat/DamageReceiver.h"

namespace gloam {

void DamageReceiver::Visit(SettingsVisitor& v) {
    v("tavexMesssage", tavexMesssage, {"name of the event raised on the state machines"});
}

const OpTable& DamageReceiver::Ops() const {
    static const OpTable t{
        Bind<DamageReceiver, void, const Value&>("Damage", &DamageReceiver::Damage)};
    return t;
}

void DamageReceiver::Start() {
    TakeBehaviours();
}

// Once: at the first start, or at the first damage when that comes before it.
void DamageReceiver::TakeBehaviours() {
    if (taken_) return;
    taken_ = true;
    for (TavexBehaviour* b : TavexBehaviours(gameObject()))
        behaviours.emplace_back(b);
}

void DamageReceiver::Damage(const Value& arg) {
    if (const DamageRecord* r = arg.As<DamageRecord>()) {
        Damage(*r);
    } else if (arg.Type() == ArgType::Float || arg.Type() == ArgType::Int) {
        Damage(arg.AsFloat());
    } else {
        LogError("Operation 'Damage' of DamageReceiver on " + gameObject().Path() +
                 " takes a number or a damage record, not " + ArgTypeName(arg.Type()));
    }
}

void DamageReceiver::Damage(const DamageRecord& record) {
    Damage(record.amount);
}

void DamageReceiver::Damage(float amount) {
    TakeBehaviours();
    for (size_t i = 0; i < behaviours.size(); ++i)
        if (TavexBehaviour* b = behaviours[i].Get()) b->RaiseEvent(tavexMesssage, amount);
}

} // namespace gloam
