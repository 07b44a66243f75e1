// Source, mask and damage record of the bullet that knows who fired it.
#include "combat/HitscanBulletNew.h"

#include "kits/shooter/DamageRecord.h"

namespace gloam {

const OpTable& HitscanBulletNew::Ops() const {
    static const OpTable t{Bind("SetSource", &HitscanBulletNew::SetSource),
                           Bind("SetSender", &HitscanBulletNew::SetSender)};
    return t;
}

void HitscanBulletNew::SetSource(Ref<Transform> source) {
    m_Source = source;
}

void HitscanBulletNew::SetSender(Ref<Transform> sender) {
    m_Source = sender;
}

::gloam::LayerMask HitscanBulletNew::RayMask() {
    // Fired by the local player: never hit the player again, on this shot or any reuse.
    if (Transform* s = m_Source.Get(); s && s->gameObject().layer() == ShooterLayers::LocalPlayer)
        LayerMask = ShooterLayers::BulletMask;
    return LayerMask;
}

Value HitscanBulletNew::DamageArgument() {
    if (!m_Source) return Value(Damage);
    DamageRecord r;
    r.amount = Damage;
    r.source = m_Source;
    r.initialSource = m_Source;
    r.type = DamageType::Bullet;
    return Value(r);
}

} // namespace gloam
