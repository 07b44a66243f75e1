// The dialogue kit's components, by scene-file name.
#include "kits/talkwork/TalkworkComponents.h"

#include "host/Registry.h"
#include "kits/talkwork/CanvasDialogueUI.h"
#include "kits/talkwork/CanvasResponseMenu.h"
#include "kits/talkwork/ConversationTrigger.h"
#include "kits/talkwork/DialogueActor.h"
#include "kits/talkwork/GuiDialogueUI.h"
#include "kits/talkwork/GuiResponseMenu.h"
#include "kits/talkwork/LevelManager.h"
#include "kits/talkwork/PersistentActiveData.h"
#include "kits/talkwork/PersistentDestructible.h"
#include "kits/talkwork/PersistentPlayerData.h"
#include "kits/talkwork/PersistentPositionData.h"
#include "kits/talkwork/PlayerStateBridge.h"
#include "kits/talkwork/PortraitLabel.h"
#include "kits/talkwork/QuestTrackerList.h"
#include "kits/talkwork/ResponseButton.h"
#include "kits/talkwork/RunLuaAfterDelay.h"
#include "kits/talkwork/SubtitlePanel.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

// Adds the kit's component classes to the registry, one Add for each concrete class. The order of
// the calls carries no dependency that shows here, but each class needs its header included above,
// since Add takes it as a template argument. A new component of the kit needs both its include and
// its line.
void RegisterTalkworkComponents(Registry& r) {
    using namespace talkwork;
    r.Add<TalkworkController>();
    r.Add<LevelManager>();
    r.Add<PlayerStateBridge>();
    r.Add<PersistentPositionData>();
    r.Add<PersistentActiveData>();
    r.Add<PersistentDestructible>();
    r.Add<PersistentPlayerData>();
    r.Add<RunLuaAfterDelay>();
    r.Add<SubtitlePanel>();
    r.Add<PortraitLabel>();
    // The menus and UIs are registered as their GUI and canvas classes. The shared
    // StandardDialogueUI has no line of its own: its panel getters are pure virtual, so it cannot
    // be created.
    r.Add<GuiResponseMenu>();
    r.Add<GuiDialogueUI>();
    r.Add<CanvasResponseMenu>();
    r.Add<ResponseButton>();
    r.Add<CanvasDialogueUI>();
    r.Add<ConversationTrigger>();
    r.Add<DialogueActor>();
    r.Add<QuestTrackerList>();
}

} // namespace gloam
