// The hit-scan bullet that passes through the local player unless told otherwise: it sends
// the bare damage amount and always looks at its no-mark layers.
#pragma once

#include "combat/HitscanBullet.h"

namespace gloam {

class HitscanBullet_1 : public HitscanBullet {
    GLOAM_COMPONENT(HitscanBullet_1)
public:
    bool IgnoreLocalPlayer = true;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    // Fired from under the main camera's root: pass through the local player. Never clears
    // IgnoreLocalPlayer.
    void SetSender(Ref<Transform> sender);

protected:
    ::gloam::LayerMask RayMask() override;
    Value DamageArgument() override { return Value(Damage); }
    bool TestsNoMarkLayers() const override { return true; }
};

} // namespace gloam
