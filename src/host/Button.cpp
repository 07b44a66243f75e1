// Bindings and the retained-UI button.
#include "host/Button.h"

#include "host/Requirements.h"
#include "host/Suggest.h"
#include "host/World.h"

#include <cstdlib>

namespace gloam {

// Turns operation names stored in scene data into calls on components. Visit fills the bindings
// from settings, RequireBindings checks each one against the operations its target's components
// answer, and Invoke hands name and argument to the world's Call at run time. Click is the entry
// point: it walks onClick in order once the button accepts the press. A binding without a target
// falls back to the object that holds it, in the checks as in the call.
void Binding::Visit(SettingsVisitor& v) {
    v("target", target, {"object whose components answer the operation; none: this object"});
    v("op", op, {"operation to run, by name (see each component's operations)"});
    v("arg", arg, {"argument passed as text; empty: none"});
}

void RequireBindings(Requirements& r, std::string_view list, const std::vector<Binding>& bindings,
                     const Component& owner) {
    // A binding without a target runs on the owner's own object.
    const auto targetOf = [&](const Binding& b) -> const GameObject& {
        const GameObject* target = b.target.Get();
        return target ? *target : owner.gameObject();
    };
    // The messages below compute the index as &b - bindings.data(), so b has to be the vector's
    // own element and not a copy; the third binding reads as [2].
    r.Each(list, bindings, [&](const Binding& b, Requirements& e) {
        e.NotEmpty("op", b.op, "a binding runs an operation by its name");
        e.Reported(
            "op answered by a component of target (or of this object)",
            [&]() -> std::string {
                const GameObject& t = targetOf(b);
                // An empty name passes here because NotEmpty above already covers it.
                if (b.op.empty() || AnswersOperation(t, b.op)) return {};
                return "Message '" + b.op + "' sent to " + t.Path() + " has no receiver (" +
                       owner.TypeName() + " on " + owner.gameObject().Path() + ", " +
                       std::string(list) + "[" + std::to_string(&b - bindings.data()) + "])" +
                       DidYouMean(b.op, OperationNames(t));
            },
            "op");
        e.Rule(
            "arg a number where the operation takes one",
            [&]() -> std::string {
                const GameObject& t = targetOf(b);
                for (const auto& c : t.components())
                    if (const Op* op = c->Ops().Find(b.op);
                        op && (op->arg == ArgType::Int || op->arg == ArgType::Float)) {
                        char* end = nullptr;
                        std::strtod(b.arg.c_str(), &end);
                        // strtod stops at the first character it can't use: "3.5" ends on the
                        // terminator and passes, "3px" stops at 'p' and is reported. Empty text
                        // also ends on the terminator, so it needs its own test.
                        if (!b.arg.empty() && end && *end == '\0') return {};
                        return owner.TypeName() + std::string(" on ") + owner.gameObject().Path() +
                               ": " + std::string(list) + "[" +
                               std::to_string(&b - bindings.data()) + "] calls '" + b.op +
                               "', which takes " + ArgTypeName(op->arg) + ", with '" + b.arg +
                               "'; give arg a number";
                    }
                return {};
            },
            "arg");
    });
}

int Binding::Invoke(GameObject& self) const {
    GameObject* t = target.Get();
    if (!t) t = &self;
    return self.world().Call(*t, op, arg.empty() ? Value{} : Value(arg));
}

void Button::Visit(SettingsVisitor& v) {
    v("interactable", interactable, {"a click runs the bindings only while this is on"});
    v("onClick", onClick, {"operations run, in order, when the button is clicked"});
}

void Button::Require(Requirements& r) const {
    RequireBindings(r, "onClick", onClick, *this);
}

bool Button::Click() {
    // Worked out before the trace, so a refused click is recorded too, with taken false.
    const bool taken = isActiveAndEnabled() && interactable;
    if (world().trace().On())
        world().trace().Emit(
            "click", {{"obj", gameObject().Path()}, {"control", "Button"}, {"taken", taken}});
    if (!taken) return false;
    for (const Binding& b : onClick)
        b.Invoke(gameObject());
    // True means the press was accepted, even when onClick is empty or no component answered.
    return true;
}

} // namespace gloam
