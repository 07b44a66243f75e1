// The behaviour the kit's conversation UIs share: a player panel and an NPC panel, a line on
// the panel of its speaker (the player's on the player panel, every other on the NPC panel),
// the panel hidden when its line ends, and a response menu. The controls' panel, which holds
// them, is shown when a conversation opens and hidden when it closes.
#pragma once

#include "host/Requirements.h"
#include "kits/talkwork/ConversationUI.h"
#include "kits/talkwork/ResponseMenu.h"
#include "kits/talkwork/SubtitlePanel.h"

namespace gloam::talkwork {

class StandardDialogueUI : public ConversationUI {
public:
    void Open() override;
    void Close() override;
    void ShowSubtitle(const Subtitle& subtitle) override;
    void HideSubtitle(const Subtitle& subtitle) override;
    void ShowResponses(const Subtitle& subtitle, std::span<const Response> responses,
                       float timeout) override;
    void HideResponses() override;

    virtual SubtitlePanel* playerPanel() const = 0;
    virtual SubtitlePanel* npcPanel() const = 0;
    virtual ResponseMenu* responseMenu() const = 0;
    virtual GameObject* controlsPanel() const = 0;

protected:
    SubtitlePanel* PanelFor(const Subtitle& subtitle) const;
    // Both subtitle panels and the menu hidden: how a conversation starts and ends.
    void HideControls();
};

// A standard UI whose dialogue controls are its settings, under "dialogue": the controls' panel,
// the two subtitle panels and a response menu of kind `Menu`.
template <class Menu> class StandardDialogueControlsUI : public StandardDialogueUI {
public:
    struct DialogueControls {
        Ref<GameObject> panel; // shown while a conversation runs; none: nothing to show
        Ref<SubtitlePanel> npcSubtitle;
        Ref<SubtitlePanel> pcSubtitle;
        Ref<Menu> responseMenu;
        void Visit(SettingsVisitor& v) {
            v("panel", panel, {"shown while a conversation runs; none: nothing to show"});
            v("npcSubtitle", npcSubtitle, {"panel of the lines of every speaker but the player"});
            v("pcSubtitle", pcSubtitle, {"panel of the player's lines"});
            v("responseMenu", responseMenu, {"the menu of the player's responses"});
        }
    };
    DialogueControls dialogue;

    void Visit(SettingsVisitor& v) override {
        v("dialogue", dialogue, {"the panels and the menu the conversations show on"});
    }
    void Require(Requirements& r) const override {
        r.Rule(
            "dialogue.npcSubtitle set",
            [&] {
                if (dialogue.npcSubtitle) return std::string();
                return r.Who() +
                       " has no dialogue.npcSubtitle: the characters' lines have no panel; "
                       "set it to an object with a SubtitlePanel";
            },
            "dialogue.npcSubtitle");
    }
    SubtitlePanel* playerPanel() const override { return dialogue.pcSubtitle.Get(); }
    SubtitlePanel* npcPanel() const override { return dialogue.npcSubtitle.Get(); }
    ResponseMenu* responseMenu() const override { return dialogue.responseMenu.Get(); }
    GameObject* controlsPanel() const override { return dialogue.panel.Get(); }
};

} // namespace gloam::talkwork
