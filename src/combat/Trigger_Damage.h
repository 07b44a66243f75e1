// A damage zone: a trigger volume that hurts every collider entering or staying in it, once
// per collider and physics step, with a small random amount and an optional pain sound.
#pragma once

#include "host/Audio.h"
#include "host/Physics.h"

#include <string>
#include <vector>

namespace gloam {

class Trigger_Damage : public Behaviour {
    GLOAM_COMPONENT(Trigger_Damage)
public:
    float DamageHigh = 0.01f;
    float DamageLow = 0.001f;
    bool VaryDamage = true;
    std::string DamageMethodName = "Damage";
    std::vector<const AudioClip*> m_DamageSounds;
    Vec2 SoundDamagePitch{1, 1.5f};
    ::gloam::LayerMask ignoreMask;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

    float lastDamage() const { return Damage; }

private:
    void SendThePain(Collider& other);
    void LookUpAudio();
    static bool IsInLayerMask(const GameObject& obj, ::gloam::LayerMask mask);

    float Damage = 0;
    Ref<AudioSource> m_Audio;
    bool lookedUp_ = false;
    bool warnedNoAudio_ = false;
};

} // namespace gloam
