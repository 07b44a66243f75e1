// The immediate-mode GUI conversation UI: its dialogue controls are a player and an NPC
// subtitle panel and a response menu drawn in the GUI passes.
#pragma once

#include "kits/talkwork/GuiResponseMenu.h"
#include "kits/talkwork/StandardDialogueUI.h"

namespace gloam::talkwork {

class GuiDialogueUI : public StandardDialogueUI {
    GLOAM_COMPONENT(GuiDialogueUI)
public:
    struct DialogueControls {
        Ref<GameObject> panel; // shown while a conversation runs; none: nothing to show
        Ref<SubtitlePanel> npcSubtitle;
        Ref<SubtitlePanel> pcSubtitle;
        // A GuiResponseMenu, or a canvas one where responses carry dropdowns.
        Ref<ResponseMenu> responseMenu;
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
