// The UI kit's popup list and its change events.
#include "kits/widget/WidgetPopupList.h"

#include "host/Requirements.h"
#include "host/World.h"
#include "kits/widget/WidgetLocalization.h"

#include <algorithm>

namespace gloam::widget {

// Keeps a drop-down's selected entry and tells others when it changes. Select admits a player's
// pick and hands it to SetValue, which stores and traces the value, sets the language if asked,
// then runs the change events. Show stores and traces only. Callbacks are tracked by id, so the
// list may change while it is being run.
void WidgetPopupList::Visit(SettingsVisitor& v) {
    v("items", items, {"the entries offered, in order"});
    v("value", value, {"the entry shown at first; one of items"});
    v("isLanguageSelection", isLanguageSelection,
      {"picking an entry sets the UI kit's language to it"});
    v("onChange", onChange, {"operations run, in order, when another entry is picked"});
}

void WidgetPopupList::Require(Requirements& r) const {
    r.Value("value", value.empty() || std::find(items.begin(), items.end(), value) != items.end(),
            "'" + value + "'", "empty or one of items", "the list would show an entry it lacks");
    RequireBindings(r, "onChange", onChange, *this);
}

const OpTable& WidgetPopupList::Ops() const {
    static const OpTable table{Bind("SetValue", &WidgetPopupList::SetValue)};
    return table;
}

uint64_t WidgetPopupList::AddOnChange(Callback callback, bool oneShot) {
    callbacks_.push_back({nextId_, std::move(callback), oneShot});
    return nextId_++;
}

void WidgetPopupList::RemoveOnChange(uint64_t id) {
    std::erase_if(callbacks_, [id](const Entry& e) { return e.id == id; });
}

bool WidgetPopupList::Select(std::string_view entry) {
    // The trace below also records refused picks, with taken false. Picking the entry already
    // selected counts as taken, though SetValue then does nothing.
    const bool known = std::find(items.begin(), items.end(), entry) != items.end();
    const bool taken = known && isActiveAndEnabled();
    if (world().trace().On())
        world().trace().Emit("select",
                             {{"obj", gameObject().Path()}, {"value", entry}, {"taken", taken}});
    if (taken) SetValue(std::string(entry));
    return taken;
}

void WidgetPopupList::SetValue(std::string newValue) {
    // An equal value stops here, so a callback that sets the current value again doesn't start
    // another round.
    if (newValue == value) return;
    value = std::move(newValue);
    TraceValue();
    if (isLanguageSelection) SetLanguage(world(), value);
    RunChangeEvents();
}

void WidgetPopupList::Show(std::string_view entry) {
    if (entry == value || std::find(items.begin(), items.end(), entry) == items.end()) return;
    value = std::string(entry);
    TraceValue();
}

void WidgetPopupList::TraceValue() {
    if (world().trace().On())
        world().trace().Emit("list", {{"obj", gameObject().Path()}, {"value", value}});
}

void WidgetPopupList::RunChangeEvents() {
    // Callbacks may add or remove entries: run those present now that are still listed.
    std::vector<uint64_t> ids;
    // A callback added during the run isn't in this snapshot and first runs at the next change.
    for (const Entry& e : callbacks_)
        ids.push_back(e.id);
    for (uint64_t id : ids) {
        auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it == callbacks_.end()) continue;
        Callback callback = it->callback; // the entry may go while it runs
        // Erased before the call, so a one-shot that changes the value itself isn't run again by
        // the nested round.
        if (it->oneShot) callbacks_.erase(it);
        callback();
    }
    GameObject& self = gameObject();
    for (const Binding& b : onChange)
        b.Invoke(self);
}

} // namespace gloam::widget
