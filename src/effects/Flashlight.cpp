// The torch's switch, its light and its saved record.
#include "effects/Flashlight.h"

#include "host/Light.h"
#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

void Flashlight::Visit(SettingsVisitor& v) {
    PersistentComponent::Visit(v);
    v("button", button, {"input button that switches the light on and off"});
    v("startOn", startOn, {"the light is on at the start when no saved record says otherwise"});
}

std::string Flashlight::LightProblem() const {
    if (GetComponent<Light>()) return {};
    return "Flashlight on " + gameObject().Path() +
           " has no Light on its object, so it lights nothing; add a Light (a Spot) beside it";
}

void Flashlight::Require(Requirements& r) const {
    r.Reported("a Light on its object", [&] { return LightProblem(); });
}

const OpTable& Flashlight::Ops() const {
    static const OpTable table{{Bind("Toggle", &Flashlight::Toggle)}, &Behaviour::Ops()};
    return table;
}

void Flashlight::Start() {
    PersistentComponent::Start();
    if (std::string problem = LightProblem(); !problem.empty()) LogWarning(problem);
    on_ = startOn;
    // A record kept by an earlier level of this game carries over into this one.
    if (auto* kit = talkwork::TalkworkController::Find(world())) Apply(kit->store());
    if (Light* light = GetComponent<Light>()) light->SetEnabled(on_);
}

void Flashlight::Update() {
    if (world().input().GetButtonDown(button)) Toggle();
}

void Flashlight::SetOn(bool on) {
    const bool changed = on != on_;
    on_ = on;
    if (Light* light = GetComponent<Light>()) light->SetEnabled(on_);
    if (!changed) return;
    if (world().trace().On())
        world().trace().Emit("flashlight", {{"obj", gameObject().Path()}, {"on", on_}});
    // Kept in the store at once, so the next level's torch starts as this one was left.
    if (auto* kit = talkwork::TalkworkController::Find(world()); kit && !key().empty())
        Record(kit->store());
}

void Flashlight::Record(talkwork::VariableStore& store) {
    store.SetPersistentData(key(), on_ ? "on" : "off");
}

void Flashlight::Apply(talkwork::VariableStore& store) {
    const std::optional<std::string> record = store.GetPersistentData(key());
    if (!record) return;
    if (*record == "on" || *record == "off")
        SetOn(*record == "on");
    else
        BadRecord("\"on\" or \"off\"", *record);
}

} // namespace gloam
