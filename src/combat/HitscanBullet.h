// What the two hit-scan bullet kinds share: their settings and the whole shot, resolved when
// the bullet first starts (and again whenever the kit's pool enables it anew). The kinds
// differ in the layers they cast through, the damage argument and the no-mark test.
#pragma once

#include "host/Audio.h"
#include "host/Physics.h"
#include "host/Renderer.h"
#include "host/World.h"

#include <vector>

namespace gloam {

class DecalManager;
class ShooterTimer;

class HitscanBullet : public Behaviour {
public:
    float Range = 100;
    float Force = 100;
    float Damage = 1;
    std::string DamageMethodName = "Damage";
    const Template* m_StoneTemplate = nullptr;
    const Template* m_MetallTemplate = nullptr;
    const Template* m_BloodTemplate = nullptr;
    const Template* m_DefaultTemplate = nullptr;
    std::vector<const AudioClip*> m_ImpactSounds;
    Vec2 SoundImpactPitch{1, 1.5f};
    std::vector<uint32_t> NoDecalOnTheseLayers;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Awake() override;
    void Start() override;
    void OnEnable() override;

    // The impact, start to end.
    void DoHit();
    // Removes the bullet once its impact sound has ended, polling once a second.
    void TryDestroy();

    bool initialized() const { return m_Initialized; }

protected:
    // The layers the ray tests.
    virtual ::gloam::LayerMask RayMask() = 0;
    // The damage message's argument.
    virtual Value DamageArgument() = 0;
    // Whether the no-mark layers are looked at.
    virtual bool TestsNoMarkLayers() const = 0;

    Transform* m_Transform = nullptr;
    Ref<Renderer> m_Renderer;
    Ref<AudioSource> m_Audio;
    bool m_Initialized = false;

private:
    // The parts of the impact, in DoHit's order.
    void TraceHit(const RaycastHit& hit, GameObject& hitObj, GameObject& colliderObj);
    void BecomeMark(const RaycastHit& hit, Transform& hitTransform);
    void PushBody(RigidBody& body, const Vec3& direction, const Vec3& point);
    void PlayImpactSound();
    // The mark hidden on a no-mark layer, handed to the decal manager, or left to go later.
    void KeepOrDropMark(const GameObject& hitObj);
    // The warning of a bullet without its audio source, or nothing.
    std::string AudioProblem() const;
    const Template* EffectFor(const std::string& tag) const;
    // The kit's services, found once per bullet object (which the pool reuses).
    DecalManager& Decals();
    ShooterTimer& Timer();

    Ref<DecalManager> decals_;
    Ref<ShooterTimer> timer_;
};

} // namespace gloam
