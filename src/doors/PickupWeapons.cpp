// The pickup step: show, hide, wait, remove.
#include "doors/PickupWeapons.h"

#include "host/World.h"

namespace gloam {

void PickupWeapons::Visit(SettingsVisitor& v) {
    v("weapon", weapon);
    v("weapon1", weapon1);
}

const OpTable& PickupWeapons::Ops() const {
    static const OpTable table{{Bind("PickupWeapon", &PickupWeapons::PickupWeapon)},
                               &Behaviour::Ops()};
    return table;
}

Step PickupWeapons::PickupWeapon() {
    if (!weapon1 || !weapon) {
        const std::string which = !weapon1 && !weapon ? "weapon1 and weapon are"
                                  : !weapon1          ? "weapon1 is"
                                                      : "weapon is";
        LogWarning("PickupWeapons on " + gameObject().Path() + ": " + which +
                   " unset or already removed; set both weapon objects");
    }
    if (GameObject* shown = weapon1.Get()) shown->SetActive(true);
    if (GameObject* hidden = weapon.Get()) hidden->SetActive(false);
    co_await WaitSeconds{kHoldSeconds};
    // A second pickup started during the wait finds both already gone when its own wait ends.
    if (GameObject* shown = weapon1.Get()) world().Destroy(*shown);
    if (GameObject* hidden = weapon.Get()) world().Destroy(*hidden);
}

} // namespace gloam
