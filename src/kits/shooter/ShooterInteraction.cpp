// The interaction side of the shooter kit, by scene-file type name.
#include "kits/shooter/ShooterInteraction.h"

#include "host/Registry.h"
#include "kits/shooter/Interactable.h"
#include "kits/shooter/Interactor.h"
#include "kits/shooter/PlayerEventHandler.h"

namespace gloam {

void RegisterShooterInteraction(Registry& r) {
    r.Add<Interactable>(); // a plain one: something to aim at with a prompt, using nothing
    r.Add<PlayerEventHandler>();
    r.Add<Interactor>();
}

} // namespace gloam
