// Mask and sender test of the bullet that passes through the local player.
#include "combat/HitscanBullet_1.h"

#include "host/Camera.h"
#include "host/Requirements.h"
#include "kits/shooter/ShooterLayers.h"

namespace gloam {

void HitscanBullet_1::Visit(SettingsVisitor& v) {
    HitscanBullet::Visit(v);
    v("IgnoreLocalPlayer", IgnoreLocalPlayer, {"the ray passes through the local player's layer"});
}

void HitscanBullet_1::Require(Requirements& r) const {
    HitscanBullet::Require(r);
    // The lambda answers an empty string when the rule holds and the full warning otherwise. An
    // empty layer list passes without looking for a Renderer.
    r.Rule(
        "a Renderer on its object when NoDecalOnTheseLayers is set",
        [&] {
            if (NoDecalOnTheseLayers.empty() || GetComponent<Renderer>()) return std::string();
            return r.Who() + " lists NoDecalOnTheseLayers but has no Renderer to hide there; add "
                             "a Renderer to the bullet template or empty the list";
        },
        "NoDecalOnTheseLayers");
}

const OpTable& HitscanBullet_1::Ops() const {
    static const OpTable t{Bind("SetSender", &HitscanBullet_1::SetSender)};
    return t;
}

void HitscanBullet_1::SetSender(Ref<Transform> sender) {
    Transform* s = sender.Get();
    Camera* cam = Camera::main(world());
    // Comparing roots rather than the transforms themselves lets a sender nested anywhere in the
    // camera's hierarchy count, such as a weapon several levels down. A null sender or a missing
    // main camera leaves the flag as it was.
    if (s && cam && &s->root() == &cam->transform().root()) IgnoreLocalPlayer = true;
}

::gloam::LayerMask HitscanBullet_1::RayMask() {
    // Read at each call, so SetSender affects only the rays cast after it.
    return IgnoreLocalPlayer ? ShooterLayers::BulletMask : ShooterLayers::BulletAndPlayerMask;
}

} // namespace gloam
