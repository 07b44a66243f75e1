// Contacts of loose props: one draw per contact decides the spin's sign and the collider's
// fate.
#include "props/PhysicalProp.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Turns each contact of a loose prop into a spin and sound or a possible loss of its collider.
// Awake finds the body and audio source that later calls use, and either may be absent. OnEnable
// puts body and collider back to their starting state, so a prop can be switched off and on for
// reuse.
void PhysicalProp::Visit(SettingsVisitor& v) {
    v("m_Persistence", m_Persistence,
      {"chance, from 0 to 1, that a soft contact leaves the collider on; 1 keeps it always", "", 0,
       1});
    v("m_BounceSounds", m_BounceSounds,
      {"one of them, drawn at random, plays at a hard contact (needs an AudioSource)"});
}

std::string PhysicalProp::BodyProblem() const {
    // Looks the body up afresh instead of using m_Rigidbody, so Require needn't wait for Awake.
    if (GetComponent<RigidBody>()) return {};
    return std::string(TypeName()) + " on " + gameObject().Path() +
           " has no RigidBody: it neither spins nor rests; add one to the prop";
}

void PhysicalProp::Require(Requirements& r) const {
    r.Reported("a RigidBody on its object", [&] { return BodyProblem(); });
    r.Within("m_Persistence", m_Persistence, 0, 1, "it is a chance");
    r.Rule(
        "an AudioSource on its object when m_BounceSounds is set",
        [&] {
            if (m_BounceSounds.empty() || GetComponent<AudioSource>()) return std::string();
            return r.Who() + " lists m_BounceSounds but has no AudioSource to play them; add one "
                             "to the prop";
        },
        "m_BounceSounds");
}

void PhysicalProp::Awake() {
    m_Rigidbody = GetComponent<RigidBody>();
    m_Audio = GetComponent<AudioSource>();
    // Only a warning: the prop carries on, and later uses of the body test for null.
    if (std::string problem = BodyProblem(); !problem.empty()) LogWarning(problem);
    if (AudioSource* a = m_Audio.Get()) {
        a->playOnAwake = false;
        a->dopplerLevel = 0;
    }
}

void PhysicalProp::OnEnable() {
    if (RigidBody* body = m_Rigidbody.Get()) {
        body->maxAngularVelocity = 100;
        body->constraints = RigidbodyConstraints{};
        body->SettingsChanged();
        body->SetVelocity(Vec3(0));
        body->SetAngularVelocity(Vec3(0));
    }
    // Undoes a soft contact's switching off.
    if (Collider* c = GetComponent<Collider>()) c->SetEnabled(true);
}

void PhysicalProp::OnCollisionEnter(const Collision& collision) {
    World& w = world();
    const float speed = glm::length(collision.relativeVelocity);
    const float r = w.random().Value();
    // A speed of exactly 2 is still soft. With m_Persistence 0.8, a soft contact drawing 0.9 turns
    // the collider off, and one drawing 0.5 leaves it on.
    if (speed > 2) {
        // The rotation is drawn even without a body, so the random sequence doesn't depend on
        // having one.
        Vec3 spin = QuatToEuler(w.random().Rotation()) * 0.15f;
        if (r > 0.5f) spin = -spin;
        if (RigidBody* body = m_Rigidbody.Get()) body->AddRelativeTorque(spin, ForceMode::Force);
        BounceSound();
    } else if (r > m_Persistence) {
        if (Collider* c = GetComponent<Collider>()) c->SetEnabled(false);
    }
}

void PhysicalProp::BounceSound() {
    AudioSource* audio = m_Audio.Get();
    if (!audio || m_BounceSounds.empty()) return;
    // Pitch follows the time scale: at 0.5 the clip plays at half pitch.
    audio->pitch = static_cast<float>(world().time().timeScale);
    audio->PlayOneShot(
        m_BounceSounds[world().random().Range(0, static_cast<int>(m_BounceSounds.size()))]);
}

} // namespace gloam
