// The combat side of the shooter kit, by scene-file type name.
#include "kits/shooter/ShooterCombat.h"

#include "host/Registry.h"
#include "kits/shooter/DamageHandler.h"
#include "kits/shooter/DecalManager.h"
#include "kits/shooter/Firearm.h"
#include "kits/shooter/ObjectPool.h"
#include "kits/shooter/RemoveAfter.h"
#include "kits/shooter/ShooterTimer.h"

namespace gloam {

void RegisterShooterCombat(Registry& r) {
    r.Add<Firearm>();
    r.Add<ObjectPool>();
    r.Add<ShooterTimer>();
    r.Add<DecalManager>();
    r.Add<PlayerDamageHandler>();
    r.Add<EnemyDamageHandler>();
    r.Add<RemoveAfter>();
}

} // namespace gloam
