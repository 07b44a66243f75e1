// Something in a level the player uses: aimed at and used with "Interact" (Normal), or walked
// into (Trigger kinds). A use runs the scene's bindings in order; a Lua condition read in the
// dialogue kit's variable store can hold it shut, and a refused use runs its own bindings.
// Either may show an object (a note, a message) for a while.
#pragma once

#include "host/Button.h"
#include "kits/shooter/Interactable.h"

#include <string>
#include <vector>

namespace gloam {

class UseActions : public Interactable {
    GLOAM_COMPONENT(UseActions)
public:
    std::vector<Binding> onUse;
    // Lua expression that must hold for a use to go ahead; empty: always.
    std::string condition;
    std::vector<Binding> onRefused;
    Ref<GameObject> show;        // activated by a use; none: nothing is shown
    Ref<GameObject> showRefused; // activated by a refused use
    float showSeconds = 4;       // then deactivated again; 0 leaves it shown
    bool once = false;           // only the first use that goes ahead counts

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;

    bool TryInteract(PlayerEventHandler* player) override;
    // The same use from a scene binding, an animation event or a state machine.
    void Use() { TryInteract(nullptr); }

    int uses() const { return uses_; }

private:
    bool ConditionHolds();
    void Show(GameObject* what);
    Step HideLater(Ref<GameObject> what, int generation);

    int uses_ = 0;
    int shown_ = 0; // counts shows, so only the latest one's wait hides
};

} // namespace gloam
