// Bindings and the retained-UI button.
#include "host/Button.h"

#include "host/World.h"

namespace gloam {

void Binding::Visit(SettingsVisitor& v) {
    v("target", target);
    v("op", op);
    v("arg", arg);
}

int Binding::Invoke(GameObject& self) const {
    GameObject* t = target.Get();
    if (!t) t = &self;
    return self.world().Call(*t, op, arg.empty() ? Value{} : Value(arg));
}

void Button::Visit(SettingsVisitor& v) {
    v("interactable", interactable);
    v("onClick", onClick);
}

bool Button::Click() {
    const bool taken = isActiveAndEnabled() && interactable;
    if (world().trace().On())
        world().trace().Emit(
            "click", {{"obj", gameObject().Path()}, {"control", "Button"}, {"taken", taken}});
    if (!taken) return false;
    for (const Binding& b : onClick)
        b.Invoke(gameObject());
    return true;
}

} // namespace gloam
