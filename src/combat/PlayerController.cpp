// The short ray and its "SetParameter" message.
#include "combat/PlayerController.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

void PlayerController::Visit(SettingsVisitor& v) {
    v("parameter", parameter, {"parameter name sent with \"SetParameter\""});
    v("damageDistance", damageDistance, {"length of the ray, in world units", "m"});
    v("mask", mask, {"layers the ray can hit"});
}

void PlayerController::Require(Requirements& r) const {
    r.NotEmpty("parameter", parameter, "\"SetParameter\" names the parameter it sets");
    r.Above("damageDistance", damageDistance, 0, "the ray has no length and hits nothing");
}

const OpTable& PlayerController::Ops() const {
    static const OpTable t{Bind("SendDamage", &PlayerController::SendDamage)};
    return t;
}

void PlayerController::SendDamage(int damage) {
    // One world unit up from the object, whatever its tilt, along its forward axis.
    const Vec3 origin = transform().position() + Vec3(0, 1, 0);
    // With the default distance of 2, an object at (0, 0, 0) facing along z tests the segment from
    // (0, 1, 0) to (0, 1, 2).
    const auto hit = world().physics().Raycast(origin, transform().forward(), damageDistance, mask);
    if (!hit || !hit->collider) return;
    // A body built from several child colliders gets the message on the object holding its
    // rigidbody, whichever child was hit; a collider without a body gets it itself.
    GameObject& target =
        hit->rigidbody ? hit->rigidbody->gameObject() : hit->collider->gameObject();
    // The receiver has to unpack by position, name first and amount second: SendDamage(5) with the
    // default name sends "Damage", then 5.
    target.SendMessage("SetParameter", Value(Value::List{Value(parameter), Value(damage)}), true);
}

} // namespace gloam
