// An object's pose, recorded at save time and put back after an apply.
#include "kits/talkwork/PersistentPositionData.h"

namespace gloam::talkwork {

// Saves the object's world pose as one text record and moves the object back to it on apply.
void PersistentPositionData::Visit(SettingsVisitor& v) {
    PersistentComponent::Visit(v);
    v("recordRotation", recordRotation,
      {"the rotation is kept too; when off, applying leaves it as it is"});
}

void PersistentPositionData::Record(VariableStore& store) {
    // The rotation is written even with recordRotation off, since DecodePose needs all seven
    // numbers; the switch matters only in Apply.
    store.SetPersistentData(key(), EncodePose(transform().position(), transform().rotation()));
}

void PersistentPositionData::Apply(VariableStore& store) {
    const std::optional<std::string> record = store.GetPersistentData(key());
    if (!record) return;
    Vec3 position;
    Quat rotation;
    // A bare "1 2 3" fails here, and the object stays put.
    if (!DecodePose(*record, position, rotation)) return BadRecord("a position", *record);
    if (recordRotation)
        transform().SetPositionAndRotation(position, rotation);
    else
        transform().SetPosition(position);
}

} // namespace gloam::talkwork
