// An object's own active flag, recorded at save time and set back after an apply.
#include "kits/talkwork/PersistentActiveData.h"

namespace gloam::talkwork {

// Turns the target's own active flag into one of two words in the store and, on apply, sets the
// flag from that word.
void PersistentActiveData::Visit(SettingsVisitor& v) {
    PersistentComponent::Visit(v);
    v("target", target, {"the object whose active flag is kept; none: this object"});
}

// Looked up at each call; an empty reference falls back to this component's own object.
GameObject& PersistentActiveData::Target() const {
    GameObject* t = target.Get();
    return t ? *t : gameObject();
}

void PersistentActiveData::Record(VariableStore& store) {
    store.SetPersistentData(key(), Target().activeSelf() ? "active" : "inactive");
}

void PersistentActiveData::Apply(VariableStore& store) {
    const std::optional<std::string> record = store.GetPersistentData(key());
    // Without a record the object keeps its current state.
    if (!record) return;
    if (*record == "active")
        Target().SetActive(true);
    else if (*record == "inactive")
        Target().SetActive(false);
    else
        BadRecord("\"active\" or \"inactive\"", *record);
}

} // namespace gloam::talkwork
