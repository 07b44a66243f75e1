// The hit-scan bullet that learns who fired it: casts through the bullet-and-player mask
// until its source turns out to be the local player (then through the bullet mask, for good),
// and sends a damage record when it knows its source.
#pragma once

#include "combat/HitscanBullet.h"
#include "kits/shooter/ShooterLayers.h"

namespace gloam {

class HitscanBulletNew : public HitscanBullet {
    GLOAM_COMPONENT(HitscanBulletNew)
public:
    const OpTable& Ops() const override;

    // The shooter kit's "SetSource" message arrives here.
    void SetSource(Ref<Transform> source);
    void SetSender(Ref<Transform> sender);

    const Ref<Transform>& source() const { return m_Source; }
    ::gloam::LayerMask layerMask() const { return LayerMask; }

protected:
    ::gloam::LayerMask RayMask() override;
    Value DamageArgument() override;
    bool TestsNoMarkLayers() const override { return static_cast<bool>(m_Renderer); }

private:
    Ref<Transform> m_Source;
    ::gloam::LayerMask LayerMask = ShooterLayers::BulletAndPlayerMask;
};

} // namespace gloam
