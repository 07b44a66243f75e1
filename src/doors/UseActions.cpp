// Uses: the condition, the bindings, what a use shows and for how long.
#include "doors/UseActions.h"

#include "host/Requirements.h"
#include "host/Text.h"
#include "host/World.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

// Turns a use into effects. TryInteract first turns away a disabled or spent component, then
// evaluates the condition, and either outcome shows its object before running its bindings. The
// use count closes a `once` component, and the show count ties a HideLater step to the show that
// started it.
void UseActions::Visit(SettingsVisitor& v) {
    Interactable::Visit(v);
    v("onUse", onUse, {"operations run, in order, when a use goes ahead"});
    v("condition", condition,
      {"Lua expression in the dialogue variables that must hold for a use to go ahead; empty: "
       "always"});
    v("onRefused", onRefused, {"operations run, in order, when the condition refuses a use"});
    v("show", show, {"object activated by a use (a note, a message); none: nothing"});
    v("showRefused", showRefused, {"object activated by a refused use; none: nothing"});
    v("showSeconds", showSeconds,
      {"time a shown object stays before it is deactivated again; 0: it stays", "s"});
    v("once", once, {"only the first use that goes ahead counts; later ones do nothing"});
}

void UseActions::Require(Requirements& r) const {
    Interactable::Require(r);
    RequireBindings(r, "onUse", onUse, *this);
    RequireBindings(r, "onRefused", onRefused, *this);
    r.AtLeast("showSeconds", showSeconds, 0, "0 leaves the object shown");
}

const OpTable& UseActions::Ops() const {
    static const OpTable table{{Bind("Use", &UseActions::Use)}, &Interactable::Ops()};
    return table;
}

void UseActions::Start() {
    Interactable::Start();
    // What a use shows starts hidden.
    for (GameObject* o : {show.Get(), showRefused.Get()})
        if (o) o->SetActive(false);
}

// An empty condition passes without needing the dialogue kit. With a condition set, a missing
// controller counts as false, so the use is refused rather than let through.
bool UseActions::ConditionHolds() {
    if (condition.empty()) return true;
    talkwork::TalkworkController* kit = talkwork::TalkworkController::Require(*this);
    return kit && kit->EvaluateCondition(condition, *this);
}

bool UseActions::TryInteract(PlayerEventHandler*) {
    if (!isActiveAndEnabled() || (once && uses_ > 0)) return false;
    const bool allowed = ConditionHolds();
    if (world().trace().On())
        world().trace().Emit("use", {{"obj", gameObject().Path()}, {"allowed", allowed}});
    // A refusal leaves uses_ alone, so a `once` component can still be used when its condition
    // holds later.
    if (!allowed) {
        Show(showRefused.Get());
        for (const Binding& b : onRefused)
            b.Invoke(gameObject());
        return false;
    }
    // Counted before the bindings run, so a binding that calls Use again on a `once` component is
    // turned away at the top.
    ++uses_;
    Show(show.Get());
    for (const Binding& b : onUse)
        b.Invoke(gameObject());
    return true;
}

void UseActions::Show(GameObject* what) {
    if (!what) return;
    // Each show starts its own wait; only the latest one hides.
    const int generation = ++shown_;
    what->SetActive(true);
    if (showSeconds > 0) StartStep(HideLater(Ref<GameObject>(what), generation));
}

// With showSeconds 4, shows of one object at 0 s and 3 s get generations 1 and 2. The wait ending
// at 4 s finds shown_ at 2 and leaves; the one ending at 7 s hides.
Step UseActions::HideLater(Ref<GameObject> what, int generation) {
    co_await WaitSeconds{showSeconds};
    if (generation != shown_) co_return;
    if (GameObject* o = what.Get()) o->SetActive(false);
}

} // namespace gloam
