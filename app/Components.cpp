// Registers the engine's, the kits' and the game's component classes.
#include "Components.h"

#include "combat/CombatComponents.h"
#include "controls/ControlComponents.h"
#include "dialogue/DialogueComponents.h"
#include "doors/DoorComponents.h"
#include "effects/EffectComponents.h"
#include "flow/FlowComponents.h"
#include "host/Registry.h"
#include "hud/HudComponents.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/shooter/ShooterInteraction.h"
#include "kits/talkwork/TalkworkComponents.h"
#include "kits/tavex/TavexComponents.h"
#include "kits/widget/WidgetComponents.h"
#include "props/PropComponents.h"
#include "settings/SettingsComponents.h"

namespace gloam {

// Session fills a registry of its own through RegisterAllComponents, so this shared one is
// separate from a session's.
const Registry& GameRegistry() {
    // The lambda runs on the first call only, and C++ makes concurrent first callers wait until it
    // has finished. If registration throws, the static stays unset and the next call tries again.
    static const Registry r = [] {
        Registry reg;
        RegisterAllComponents(reg);
        return reg;
    }();
    return r;
}

// Adds to the registry it is given and keeps no state of its own. A new component group needs its
// call here to reach both GameRegistry and Session.
void RegisterAllComponents(Registry& r) {
    RegisterEngineComponents(r);
    RegisterShooterInteraction(r);
    RegisterDoorComponents(r);
    RegisterShooterCombat(r);
    RegisterTavexComponents(r);
    RegisterCombatComponents(r);
    RegisterPropComponents(r);
    RegisterTalkworkComponents(r);
    RegisterWidgetComponents(r);
    RegisterFlowComponents(r);
    RegisterSettingsComponents(r);
    RegisterEffectComponents(r);
    RegisterControlComponents(r);
    RegisterDialogueComponents(r);
    RegisterHudComponents(r);
}

} // namespace gloam
