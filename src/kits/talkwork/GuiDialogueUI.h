// The immediate-mode GUI conversation UI: its dialogue controls are a player and an NPC
// subtitle panel and a response menu drawn in the GUI passes.
#pragma once

#include "kits/talkwork/GuiResponseMenu.h"
#include "kits/talkwork/StandardDialogueUI.h"

namespace gloam::talkwork {

// The response menu is a GuiResponseMenu, or a canvas one where responses carry dropdowns.
class GuiDialogueUI : public StandardDialogueControlsUI<ResponseMenu> {
    GLOAM_COMPONENT(GuiDialogueUI)
};

} // namespace gloam::talkwork
