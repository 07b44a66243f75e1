// The interaction side of the shooter kit, by scene-file type name.
#include "kits/shooter/ShooterInteraction.h"

#include "host/Registry.h"
#include "kits/shooter/Interactor.h"
#include "kits/shooter/PlayerEventHandler.h"

namespace gloam {

void RegisterShooterInteraction(Registry& r) {
    r.Add<PlayerEventHandler>();
    r.Add<Interactor>();
}

} // namespace gloam
