// The canvas conversation UI: subtitle panels and a response menu whose buttons are objects
// made from a template, each possibly holding a Dropdown.
#pragma once

#include "kits/talkwork/CanvasResponseMenu.h"
#include "kits/talkwork/StandardDialogueUI.h"

namespace gloam::talkwork {

class CanvasDialogueUI : public StandardDialogueUI {
    GLOAM_COMPONENT(CanvasDialogueUI)
public:
    struct DialogueControls {
        Ref<GameObject> panel; // shown while a conversation runs; none: nothing to show
        Ref<SubtitlePanel> npcSubtitle;
        Ref<SubtitlePanel> pcSubtitle;
        Ref<CanvasResponseMenu> responseMenu;
        void Visit(SettingsVisitor& v);
    };
    DialogueControls dialogue;

    void Visit(SettingsVisitor& v) override;
    SubtitlePanel* playerPanel() const override { return dialogue.pcSubtitle.Get(); }
    SubtitlePanel* npcPanel() const override { return dialogue.npcSubtitle.Get(); }
    ResponseMenu* responseMenu() const override { return dialogue.responseMenu.Get(); }
    GameObject* controlsPanel() const override { return dialogue.panel.Get(); }
};

} // namespace gloam::talkwork
