// Destroyed objects: the removal is noted with the controller, which records it unless the
// removal was the scene being left.
#include "kits/talkwork/PersistentDestructible.h"

namespace gloam::talkwork {

void PersistentDestructible::OnDestroy() {
    if (!key().empty())
        if (TalkworkController* kit = TalkworkController::Find(world()))
            kit->NoteDestroyed(key(), gameObject().scene());
    PersistentComponent::OnDestroy();
}

// Still here: a mark left by an earlier visit of the scene no longer holds.
void PersistentDestructible::Record(VariableStore& store) {
    if (store.GetPersistentData(key())) store.ClearPersistentData(key());
}

void PersistentDestructible::Apply(VariableStore& store) {
    const std::optional<std::string> record = store.GetPersistentData(key());
    if (!record) return;
    if (*record == TalkworkController::kDestroyedMark)
        world().Destroy(gameObject());
    else
        BadRecord(std::string("\"") + TalkworkController::kDestroyedMark + "\"", *record);
}

} // namespace gloam::talkwork
