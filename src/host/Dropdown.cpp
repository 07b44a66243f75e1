// The retained-UI dropdown.
#include "host/Dropdown.h"

#include "host/Requirements.h"
#include "host/World.h"

#include <algorithm>

namespace gloam {

// Holds the index of one selected option and announces its changes. Select is the guarded way in,
// for the player and for scene bindings; it ends in SetValue, which code may also call directly to
// skip the guard. SetValue stores the new index first, then calls the listeners, then the
// bindings, so all of them find the selection already changed.
void Dropdown::OptionData::Visit(SettingsVisitor& v) {
    v("text", text, {"the option's caption"});
}

void Dropdown::Visit(SettingsVisitor& v) {
    v("options", options, {"the choices, in order"});
    v("value", value, {"index, from 0, of the option selected at first"});
    v("interactable", interactable, {"the player may change the selection only while this is on"});
    v("onValueChanged", onValueChanged, {"operations run, in order, when the selection changes"});
}

void Dropdown::Require(Requirements& r) const {
    // The message is built even when the rule holds, so the empty list needs its own case to keep
    // size() - 1 from wrapping around.
    r.Value("value", options.empty() || (value >= 0 && static_cast<size_t>(value) < options.size()),
            std::to_string(value),
            "an index of options, from 0 to " +
                std::to_string(options.empty() ? 0 : options.size() - 1),
            "no option would be selected");
    RequireBindings(r, "onValueChanged", onValueChanged, *this);
}

const OpTable& Dropdown::Ops() const {
    // The operation called SetValue runs Select, so a binding can't change a hidden or disabled
    // dropdown.
    static const OpTable table{Bind("SetValue", &Dropdown::Select)};
    return table;
}

std::string Dropdown::SelectedText() const {
    if (value < 0 || static_cast<size_t>(value) >= options.size()) return {};
    return options[static_cast<size_t>(value)].text;
}

bool Dropdown::SetValue(int index) {
    const int last = static_cast<int>(options.size()) - 1;
    // With three options 7 becomes 2 and -1 becomes 0. Without options last is -1, and max keeps
    // clamp's upper bound from falling below its lower one.
    index = std::clamp(index, 0, std::max(last, 0));
    if (index == value) return false;
    value = index;
    if (world().trace().On())
        world().trace().Emit(
            "dropdown", {{"obj", gameObject().Path()}, {"value", value}, {"text", SelectedText()}});
    // Listeners may remove themselves or others while the event runs.
    const auto listeners = listeners_;
    // A listener removed during this loop is still called once, from the copy; one added waits for
    // the next change.
    for (const auto& [id, listener] : listeners)
        listener(value);
    // An empty arg sends the new index; a set arg is sent as it stands.
    for (const Binding& b : onValueChanged)
        if (b.arg.empty()) {
            GameObject* t = b.target.Get();
            world().Call(t ? *t : gameObject(), b.op, Value(value));
        } else {
            b.Invoke(gameObject());
        }
    return true;
}

bool Dropdown::Select(int index) {
    if (!isActiveAndEnabled() || !interactable) {
        LogWarning("Dropdown " + gameObject().Path() +
                   ": a selection was refused, the control is hidden or not interactable");
        return false;
    }
    return SetValue(index);
}

Dropdown::ListenerId Dropdown::AddListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void Dropdown::RemoveListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

} // namespace gloam
