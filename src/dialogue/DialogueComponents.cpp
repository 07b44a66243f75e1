// Registers the dialogue presentation components.
#include "dialogue/DialogueComponents.h"

#include "dialogue/ConnectDialogueUI.h"
#include "dialogue/ContinueButtonSetting.h"
#include "dialogue/ConversationDropdownHandler.h"
#include "dialogue/DisableQuestTrackerHUD.h"
#include "dialogue/MultipleNpcDialogueUI.h"
#include "dialogue/RecordDropdownValue.h"
#include "host/Registry.h"

namespace gloam {

// Passes the dialogue component types to the registry in one call. ConversationDropdownHandler and
// RecordDropdownValue work as a pair: the first names the variable, the second writes the player's
// pick into it.
void RegisterDialogueComponents(Registry& r) {
    r.Add<MultipleNpcDialogueUI>();
    r.Add<ConnectDialogueUI>();
    r.Add<ContinueButtonSetting>();
    r.Add<DisableQuestTrackerHUD>();
    r.Add<ConversationDropdownHandler>();
    r.Add<RecordDropdownValue>();
}

} // namespace gloam
