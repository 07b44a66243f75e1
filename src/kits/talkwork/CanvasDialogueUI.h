// The canvas conversation UI: subtitle panels and a response menu whose buttons are objects
// made from a template, each possibly holding a Dropdown.
#pragma once

#include "kits/talkwork/CanvasResponseMenu.h"
#include "kits/talkwork/StandardDialogueUI.h"

namespace gloam::talkwork {

class CanvasDialogueUI : public StandardDialogueControlsUI<CanvasResponseMenu> {
    GLOAM_COMPONENT(CanvasDialogueUI)
};

} // namespace gloam::talkwork
