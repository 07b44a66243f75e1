// Forwarding damage to the object's state machines.
#include "combat/DamageReceiver.h"

#include "host/Requirements.h"
#include "host/Suggest.h"
#include "kits/tavex/TavexMachine.h"

namespace gloam {

// Passes damage on to the Tavex behaviours of the same object as a named event. The Value form of
// Damage sorts out the argument, the record form reduces it to its amount, and the float form
// raises the event on each behaviour. The behaviours are gathered once, by Start or by the first
// damage. Require checks beforehand that some transition can answer the event.
void DamageReceiver::Visit(SettingsVisitor& v) {
    v("tavexMesssage", tavexMesssage, {"name of the event raised on the state machines"});
}

void DamageReceiver::Require(Requirements& r) const {
    r.NotEmpty("tavexMesssage", tavexMesssage, "the state machines take events by name");
    // The check returns an empty text when the rule is met and the message to show otherwise; one
    // matching transition in any machine is enough.
    r.Rule(
        "a Tavex machine on its object with a transition on tavexMesssage",
        [&] {
            const std::vector<TavexBehaviour*> machines = TavexBehaviours(gameObject());
            if (machines.empty())
                return r.Who() +
                       " has no Tavex machine on its object: damage reaches nothing; add a "
                       "TavexMachine with a transition on '" +
                       tavexMesssage + "'";
            std::vector<std::string> events;
            for (TavexBehaviour* b : machines)
                if (auto* m = dynamic_cast<const TavexMachine*>(b)) {
                    // Returns true at the first exact match; the names passed on the way are kept
                    // for the spelling suggestion.
                    auto add = [&](const std::vector<TavexMachine::Transition>& list) {
                        for (const TavexMachine::Transition& t : list) {
                            if (t.event == tavexMesssage) return true;
                            events.push_back(t.event);
                        }
                        return false;
                    };
                    if (add(m->anyState)) return std::string();
                    for (const TavexMachine::State& s : m->states)
                        if (add(s.transitions)) return std::string();
                } else {
                    return std::string(); // a behaviour of another kind may take any event
                }
            return r.Who() + ": no transition of its Tavex machines takes the event '" +
                   tavexMesssage + "', so damage changes nothing" +
                   DidYouMean(tavexMesssage, events);
        },
        "tavexMesssage");
}

const OpTable& DamageReceiver::Ops() const {
    // The explicit argument type picks the Value form from the three overloads of Damage.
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
    // Behaviours added to the object after this point are not gathered.
    taken_ = true;
    for (TavexBehaviour* b : TavexBehaviours(gameObject()))
        behaviours.emplace_back(b);
}

void DamageReceiver::Damage(const Value& arg) {
    if (const DamageRecord* r = arg.As<DamageRecord>()) {
        Damage(*r);
    } else if (arg.Type() == ArgType::Float || arg.Type() == ArgType::Int) {
        // Whole numbers are accepted too and go on as floats; any other type is logged and raises
        // no event.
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
    // Damage may arrive before Start, when the list would still be empty.
    TakeBehaviours();
    // A reference whose behaviour is gone gives null and is skipped; the others still get the
    // event.
    for (size_t i = 0; i < behaviours.size(); ++i)
        if (TavexBehaviour* b = behaviours[i].Get()) b->RaiseEvent(tavexMesssage, amount);
}

} // namespace gloam
