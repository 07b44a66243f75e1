// The pickup step: show, hide, wait, remove.
#include "doors/PickupWeapons.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Swaps two objects' visibility, waits, then destroys both. Each object is reached through its
// handle again after the wait, since either may have gone in the meantime. WeaponsProblem supplies
// one text for both the requirement check and the warning at run time.
void PickupWeapons::Visit(SettingsVisitor& v) {
    v("weapon", weapon, {"hidden at once when the step starts; removed after the wait"});
    v("weapon1", weapon1, {"shown at once when the step starts; removed after the wait"});
}

const OpTable& PickupWeapons::Ops() const {
    static const OpTable table{{Bind("PickupWeapon", &PickupWeapons::PickupWeapon)},
                               &Behaviour::Ops()};
    return table;
}

std::string PickupWeapons::WeaponsProblem() const {
    if (weapon1 && weapon) return {};
    // The wording follows which handles are empty: with only weapon1 missing it reads "weapon1 is
    // unset or already removed".
    const std::string which = !weapon1 && !weapon ? "weapon1 and weapon are"
                              : !weapon1          ? "weapon1 is"
                                                  : "weapon is";
    return "PickupWeapons on " + gameObject().Path() + ": " + which +
           " unset or already removed; set both weapon objects";
}

void PickupWeapons::Require(Requirements& r) const {
    r.Reported("weapon and weapon1 both set", [&] { return WeaponsProblem(); });
}

Step PickupWeapons::PickupWeapon() {
    // A missing object only causes a warning; the step goes on and handles whichever of the two
    // exists.
    if (std::string problem = WeaponsProblem(); !problem.empty()) LogWarning(problem);
    if (GameObject* shown = weapon1.Get()) shown->SetActive(true);
    if (GameObject* hidden = weapon.Get()) hidden->SetActive(false);
    co_await WaitSeconds{kHoldSeconds};
    // A second pickup started during the wait finds both already gone when its own wait ends.
    if (GameObject* shown = weapon1.Get()) world().Destroy(*shown);
    if (GameObject* hidden = weapon.Get()) world().Destroy(*hidden);
}

} // namespace gloam
