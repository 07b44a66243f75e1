// Weapons-and-damage components by scene-file type name.
#include "combat/CombatComponents.h"

#include "combat/DamageReceiver.h"
#include "combat/HealthController.h"
#include "combat/HitscanBulletNew.h"
#include "combat/HitscanBullet_1.h"
#include "combat/PlayerController.h"
#include "combat/Trigger_Damage.h"
#include "host/Registry.h"

namespace gloam {

// Adds six component types to the registry passed in, which stays the caller's; a new component of
// this group needs its own line here to be registered with them.
void RegisterCombatComponents(Registry& r) {
    r.Add<HitscanBulletNew>();
    r.Add<HitscanBullet_1>();
    r.Add<Trigger_Damage>();
    r.Add<DamageReceiver>();
    r.Add<HealthController>();
    r.Add<PlayerController>();
}

} // namespace gloam
