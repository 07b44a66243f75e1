// The damage zone's layer test, amount, pain sound and message.
#include "combat/Trigger_Damage.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

void Trigger_Damage::Visit(SettingsVisitor& v) {
    v("DamageHigh", DamageHigh, {"amount per application; the upper end of the random amount"});
    v("DamageLow", DamageLow, {"the lower end of the random amount"});
    v("VaryDamage", VaryDamage,
      {"true: draw each amount between DamageLow and DamageHigh; false: always DamageHigh"});
    v("DamageMethodName", DamageMethodName, {"name of the damage message"});
    v("m_DamageSounds", m_DamageSounds, {"pain sounds, one played per application"});
    v("SoundDamagePitch", SoundDamagePitch, {"pitch range of the pain sound"});
    v("ignoreMask", ignoreMask,
      {"colliders whose scene object is on one of these layers are never hurt"});
}

void Trigger_Damage::Require(Requirements& r) const {
    r.Ordered("DamageLow", DamageLow, "DamageHigh", DamageHigh,
              "each amount is drawn between them");
    r.NotEmpty("DamageMethodName", DamageMethodName, "no component answers a nameless message");
    r.Ordered("SoundDamagePitch.x", SoundDamagePitch.x, "SoundDamagePitch.y", SoundDamagePitch.y,
              "the pitch is drawn between x and y");
    r.Rule("a trigger collider on its object", [&] {
        // One trigger is enough; solid colliders beside it do not break the rule.
        for (const Collider* c : gameObject().GetComponents<Collider>())
            if (c->isTrigger) return std::string();
        return r.Who() + " has no trigger collider on its object, so nothing enters it; add a "
                         "collider with isTrigger";
    });
}

void Trigger_Damage::Start() {
    LookUpAudio();
}

// At the first start, or at the first contact when the physics step that brings it comes
// before the zone's first frame (a collider already inside when the scene starts).
void Trigger_Damage::LookUpAudio() {
    if (lookedUp_) return;
    // Set before the search, so a zone without an AudioSource does not search again at every
    // contact. A source added later is therefore not picked up.
    lookedUp_ = true;
    m_Audio = GetComponent<AudioSource>();
}

bool Trigger_Damage::IsInLayerMask(const GameObject& obj, ::gloam::LayerMask mask) {
    return mask.Contains(obj.layer());
}

void Trigger_Damage::OnTriggerEnter(Collider& other) {
    if (IsInLayerMask(other.gameObject(), ignoreMask)) return;
    SendThePain(other);
}

// The layer is tested again on each call, so an object moved to an ignored layer while inside
// stops being hurt.
void Trigger_Damage::OnTriggerStay(Collider& other) {
    if (IsInLayerMask(other.gameObject(), ignoreMask)) return;
    SendThePain(other);
}

// Runs for each contact with no cooldown, so an object with two colliders in the zone is hurt
// twice per step.
void Trigger_Damage::SendThePain(Collider& other) {
    World& w = world();
    LookUpAudio();
    // The amount is not scaled by the step's length, so a shorter physics step hurts faster. With
    // VaryDamage off, the default 0.01 adds up to about 1 after 100 applications. The field keeps
    // the latest amount for lastDamage(), whichever collider it was for.
    Damage = VaryDamage ? w.random().Range(DamageLow, DamageHigh) : DamageHigh;
    if (!m_DamageSounds.empty()) {
        if (AudioSource* audio = m_Audio.Get()) {
            // The time scale lowers the sound along with slow motion: a drawn pitch of 1.2 at half
            // speed becomes 0.6.
            audio->pitch = w.random().Range(SoundDamagePitch.x, SoundDamagePitch.y) *
                           static_cast<float>(w.time().timeScale);
            // The size is passed as the upper bound, so this relies on the whole-number draw
            // leaving that bound out: three clips must give 0, 1 or 2.
            audio->PlayOneShot(
                m_DamageSounds[w.random().Range(0, static_cast<int>(m_DamageSounds.size()))]);
        } else if (!warnedNoAudio_) {
            // One warning per zone; without the flag it would be logged at every application.
            warnedNoAudio_ = true;
            LogWarning("Trigger_Damage on " + gameObject().Path() +
                       " has pain sounds but no AudioSource; add one to play them");
        }
    }
    // Counted whether or not a component answers the message, so the total is damage dealt out,
    // not damage taken.
    w.stats().Add("damage", Damage);
    w.Send(other.gameObject(), DamageMethodName, Value(Damage), false);
}

} // namespace gloam
