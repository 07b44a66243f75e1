// Mask and sender test of the bullet that passes through the local player.
#include "combat/HitscanBullet_1.h"

#include "host/Camera.h"
#include "kits/shooter/ShooterLayers.h"

namespace gloam {

void HitscanBullet_1::Visit(SettingsVisitor& v) {
    HitscanBullet::Visit(v);
    v("IgnoreLocalPlayer", IgnoreLocalPlayer, {"the ray passes through the local player's layer"});
}

const OpTable& HitscanBullet_1::Ops() const {
    static const OpTable t{Bind("SetSender", &HitscanBullet_1::SetSender)};
    return t;
}

void HitscanBullet_1::SetSender(Ref<Transform> sender) {
    Transform* s = sender.Get();
    Camera* cam = Camera::main(world());
    if (s && cam && &s->root() == &cam->transform().root()) IgnoreLocalPlayer = true;
}

::gloam::LayerMask HitscanBullet_1::RayMask() {
    return IgnoreLocalPlayer ? ShooterLayers::BulletMask : ShooterLayers::BulletAndPlayerMask;
}

} // namespace gloam
