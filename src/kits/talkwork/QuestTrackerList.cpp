// The quest tracker list.
#include "kits/talkwork/QuestTrackerList.h"

#include "host/World.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam::talkwork {

// Polls the kit's store on each update for the quests in the state "active" and keeps their names
// in the order of the kit's quest list.
void QuestTrackerList::Visit(SettingsVisitor& v) {
    v("container", container, {"the object on the canvas the quest lines are listed under"});
}

void QuestTrackerList::Update() {
    TalkworkController* kit = TalkworkController::Find(world());
    if (!kit) return;
    std::vector<std::string> active;
    for (const std::string& quest : kit->questNames())
        if (kit->store().GetQuestState(quest) == "active") active.push_back(quest);
    // Same names in the same order: the list is left alone, so the trace gets an entry on a
    // change, not on every frame.
    if (active == lines_) return;
    lines_ = std::move(active);
    if (world().trace().On())
        world().trace().Emit("quests", {{"obj", gameObject().Path()}, {"active", lines_}});
}

} // namespace gloam::talkwork
