// The impact of a hit-scan bullet: ray, mark, push, effect, sound, damage, then the mark kept
// or the bullet removed once its sound has ended.
#include "combat/HitscanBullet.h"

#include "host/Requirements.h"
#include "kits/shooter/DecalManager.h"
#include "kits/shooter/ObjectPool.h"
#include "kits/shooter/ShooterLayers.h"
#include "kits/shooter/ShooterTimer.h"
#include "kits/shooter/ShotHits.h"

#include <cmath>

namespace gloam {

static TraceValue Vec(const Vec3& v) {
    return {v.x, v.y, v.z};
}

void HitscanBullet::Visit(SettingsVisitor& v) {
    v("Range", Range, {"longest distance the ray travels", "m"});
    v("Force", Force, {"strength of the push given to a loose rigid body that is hit"});
    v("Damage", Damage, {"damage amount carried by the damage message"});
    v("DamageMethodName", DamageMethodName, {"name of the damage message sent to what is hit"});
    v("m_StoneTemplate", m_StoneTemplate, {"impact effect for surfaces tagged \"Stone\""});
    v("m_MetallTemplate", m_MetallTemplate, {"impact effect for surfaces tagged \"Metall\""});
    v("m_BloodTemplate", m_BloodTemplate,
      {"impact effect for surfaces tagged \"Enemy\" or \"Monster\""});
    v("m_DefaultTemplate", m_DefaultTemplate, {"impact effect for every other non-empty tag"});
    v("m_ImpactSounds", m_ImpactSounds, {"one of them, drawn at random, plays at a hit"});
    v("SoundImpactPitch", SoundImpactPitch,
      {"the impact sound's pitch is drawn between x and y (times the time scale)"});
    v("NoDecalOnTheseLayers", NoDecalOnTheseLayers,
      {"layers (0 to 31) of hit objects that get no impact mark"});
}

std::string HitscanBullet::AudioProblem() const {
    if (GetComponent<AudioSource>()) return {};
    return std::string(TypeName()) + " on " + gameObject().Path() +
           " has no AudioSource: it plays no impact sound and is removed without waiting for one; "
           "add an AudioSource to the bullet template";
}

void HitscanBullet::Require(Requirements& r) const {
    r.Reported("an AudioSource on its object", [&] { return AudioProblem(); });
    r.Above("Range", Range, 0, "the ray has no length and every shot misses");
    r.NotEmpty("DamageMethodName", DamageMethodName, "no component answers a nameless message");
    r.Ordered("SoundImpactPitch.x", SoundImpactPitch.x, "SoundImpactPitch.y", SoundImpactPitch.y,
              "the pitch is drawn between x and y");
    r.AtLeast("SoundImpactPitch.x", SoundImpactPitch.x, 0, "a negative pitch plays nothing");
    for (size_t i = 0; i < NoDecalOnTheseLayers.size(); ++i)
        r.Within("NoDecalOnTheseLayers[" + std::to_string(i) + "]", NoDecalOnTheseLayers[i], 0, 31,
                 "no object is on a layer past 31");
}

void HitscanBullet::Awake() {
    m_Transform = &transform();
    m_Renderer = GetComponent<Renderer>();
    m_Audio = GetComponent<AudioSource>();
    if (std::string problem = AudioProblem(); !problem.empty()) LogWarning(problem);
}

void HitscanBullet::Start() {
    m_Initialized = true;
    DoHit();
}

void HitscanBullet::OnEnable() {
    // Enabled again by the kit's pool: this is the next shot.
    if (m_Initialized) DoHit();
}

DecalManager& HitscanBullet::Decals() {
    if (DecalManager* d = decals_.Get()) return *d;
    DecalManager& d = DecalManager::Of(world());
    decals_ = &d;
    return d;
}

ShooterTimer& HitscanBullet::Timer() {
    if (ShooterTimer* t = timer_.Get()) return *t;
    ShooterTimer& t = ShooterTimer::Of(world());
    timer_ = &t;
    return t;
}

const Template* HitscanBullet::EffectFor(const std::string& tag) const {
    if (tag == "Stone") return m_StoneTemplate;
    if (tag == "Metall") return m_MetallTemplate;
    if (tag == "Enemy" || tag == "Monster") return m_BloodTemplate;
    return m_DefaultTemplate;
}

void HitscanBullet::DoHit() {
    World& w = world();
    Transform& self = *m_Transform;

    // 1. Along the bullet's own forward axis.
    const Vec3 origin = self.position();
    const Vec3 direction = glm::normalize(self.forward());
    // 2. Through the layers of this kind's mask.
    const ::gloam::LayerMask mask = RayMask();
    // 3. A miss removes the bullet and that is all.
    const auto hit = w.physics().Raycast(origin, direction, Range, mask);
    if (!hit || !hit->collider) {
        w.stats().Add("misses");
        if (w.trace().On()) w.trace().Emit("bullet.miss", {{"obj", gameObject().Path()}});
        ObjectPool::Remove(gameObject());
        return;
    }
    GameObject& colliderObj = hit->collider->gameObject();
    RigidBody* body = hit->rigidbody;
    GameObject& hitObj = body ? body->gameObject() : colliderObj;
    TraceHit(*hit, hitObj, colliderObj);
    BecomeMark(*hit, hitObj.transform());
    if (body && !body->isKinematic) PushBody(*body, direction, hit->point);

    // 10. The effect the surface's tag calls for, sharing the mark's pose.
    const std::string& tag = colliderObj.tag();
    if (!tag.empty())
        if (const Template* effect = EffectFor(tag))
            ObjectPool::Spawn(w, *effect, self.position(), self.rotation(),
                              ObjectPool::PoolOf(gameObject()));

    PlayImpactSound();

    // 12. The damage message, from the hit collider upwards.
    w.stats().Add("hits." + (tag.empty() ? std::string("(no tag)") : tag));
    w.stats().Add("damage", Damage);
    const Value damage = DamageArgument();
    if (w.SendUpwards(colliderObj, DamageMethodName, damage, false) > 0)
        ShotHits::Report(w, damage, colliderObj); // the shooter's hit marker

    KeepOrDropMark(hitObj);
}

void HitscanBullet::TraceHit(const RaycastHit& hit, GameObject& hitObj, GameObject& colliderObj) {
    Trace& trace = world().trace();
    if (!trace.On()) return;
    trace.Emit("bullet.hit", {{"obj", gameObject().Path()},
                              {"hit", hitObj.Path()},
                              {"collider", colliderObj.Path()},
                              {"tag", colliderObj.tag()},
                              {"point", Vec(hit.point)},
                              {"normal", Vec(hit.normal)},
                              {"distance", hit.distance}});
}

void HitscanBullet::BecomeMark(const RaycastHit& hit, Transform& hitTransform) {
    Transform& self = *m_Transform;
    // 4.-7. The bullet becomes the mark: on the hit object, at the point, facing out.
    const Vec3 scale = self.localScale();
    self.SetParent(&hitTransform, true);
    self.SetLocalPosition(hitTransform.InverseTransformPoint(hit.point));
    self.SetRotation(LookRotation(hit.normal));

    // 8. Spun about the normal on a unit-scale object; else its scale is kept.
    const Vec3 off = hitTransform.lossyScale() - Vec3(1);
    if (glm::dot(off, off) < 1e-10f) {
        const int degrees = world().random().Range(0, 360);
        self.Rotate(Vec3(0, 0, static_cast<float>(degrees)), Space::Self);
    } else {
        self.SetParent(nullptr, true);
        self.SetLocalScale(scale);
        self.SetParent(&hitTransform, true);
    }
}

void HitscanBullet::PushBody(RigidBody& body, const Vec3& direction, const Vec3& point) {
    // 9. Push a loose body so that one physics step gives it direction x Force x 0.02 of
    //    momentum. While time stands still the formula divides by zero; no push then.
    const Time& t = world().time();
    const Vec3 force = direction * Force / static_cast<float>(t.timeScale) /
                       static_cast<float>(AdjustedTimeScale(t));
    if (t.timeScale != 0 && std::isfinite(force.x) && std::isfinite(force.y) &&
        std::isfinite(force.z))
        body.AddForceAtPosition(force, point, ForceMode::Force);
}

void HitscanBullet::PlayImpactSound() {
    // 11. A random impact sound, restarting the source.
    World& w = world();
    AudioSource* audio = m_Audio.Get();
    if (m_ImpactSounds.empty() || !audio) return;
    audio->pitch = w.random().Range(SoundImpactPitch.x, SoundImpactPitch.y) *
                   static_cast<float>(w.time().timeScale);
    audio->clip = m_ImpactSounds[w.random().Range(0, static_cast<int>(m_ImpactSounds.size()))];
    audio->Stop();
    audio->Play();
}

void HitscanBullet::KeepOrDropMark(const GameObject& hitObj) {
    // 13. No mark on these layers (of the hit object, not of the hit collider).
    if (TestsNoMarkLayers())
        for (uint32_t layer : NoDecalOnTheseLayers)
            if (layer == static_cast<uint32_t>(hitObj.layer())) {
                if (Renderer* r = m_Renderer.Get()) r->SetEnabled(false);
                TryDestroy();
                return;
            }

    // 14. The mark goes to the decal manager; without one to show, the bullet goes later.
    if (m_Renderer)
        Decals().Adopt(gameObject());
    else
        Timer().After(*this, 1.0, &HitscanBullet::TryDestroy);
}

void HitscanBullet::TryDestroy() {
    // (A timer whose bullet is gone finds no component and never gets here.)
    if (AudioSource* audio = m_Audio.Get(); audio && audio->isPlaying()) {
        Timer().After(*this, 1.0, &HitscanBullet::TryDestroy);
        return;
    }
    if (Renderer* r = m_Renderer.Get()) r->SetEnabled(true); // visible on its next use
    ObjectPool::Remove(gameObject());
}

} // namespace gloam
