// Showing or hiding the quest tracker per scene.
#include "dialogue/DisableQuestTrackerHUD.h"

#include "host/World.h"
#include "kits/talkwork/QuestTrackerList.h"

namespace gloam {

// Switches the container of the quest tracker list on or off at scene start, from one per-scene
// flag. Only the first list found is touched; without a list or container nothing changes.
void DisableQuestTrackerHUD::Visit(SettingsVisitor& v) {
    v("disableQuestTracker", disableQuestTracker,
      {"true: hide the quest tracker's list; false: show it"});
}

void DisableQuestTrackerHUD::Start() {
    auto* list = world().FindFirst<talkwork::QuestTrackerList>();
    if (!list) return;
    if (Transform* container = list->container.Get())
        container->gameObject().SetActive(!disableQuestTracker);
}

} // namespace gloam
