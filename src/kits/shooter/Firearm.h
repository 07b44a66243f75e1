// The shooter kit's firing component: on its button, at its fire rate and while it has
// ammunition, spawns one bullet object per projectile from the weapon's bullet template at the
// muzzle, tells it who fired, scales it and turns it by the spread.
#pragma once

#include "host/World.h"

#include <string>

namespace gloam {

class ObjectPool;

class Firearm : public Behaviour {
    GLOAM_COMPONENT(Firearm)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    const Template* bulletTemplate = nullptr;
    Ref<Transform> muzzle; // where bullets start; none: this object
    ButtonName fireButton = "Fire1";
    bool automatic = true; // keeps firing while the button is held
    float fireRate = 4;    // shots per second of game time
    int ammo = 30;         // shots left; a negative count never runs out
    int projectilesPerShot = 1;
    float spread = 0;          // degrees: yaw and pitch each drawn in [-spread, spread]
    float projectileScale = 1; // uniform local scale given to every bullet
    bool usePool = true;       // take bullets from the scene's object pool
    bool sourceIsRoot = true;  // "SetSource" carries the firer's root, else this object
    const AudioClip* fireSound = nullptr;
    const AudioClip* emptySound = nullptr;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    void Start() override;
    void Update() override;

    // One shot now, whatever the button and the fire rate; false when nothing was fired.
    bool Fire();
    void AddAmmo(int rounds);

private:
    Transform& Muzzle() const;
    double nextShot_ = 0;
    bool warned_ = false;
    Ref<ObjectPool> pool_;
};

} // namespace gloam
