// What the two loose-prop kinds share: a random spin and a bounce sound on a hard contact,
// the chance of losing the collider on a soft one, and a body at rest with its collider back
// whenever the prop is enabled.
#pragma once

#include "host/Audio.h"
#include "host/Physics.h"

#include <vector>

namespace gloam {

class PhysicalProp : public Behaviour {
public:
    float m_Persistence = 1;
    std::vector<const AudioClip*> m_BounceSounds;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Awake() override;
    void OnEnable() override;
    void OnCollisionEnter(const Collision& collision) override;

protected:
    // The warning of a prop without its body, or nothing.
    std::string BodyProblem() const;
    // Step 3b of a hard contact: the bounce sound.
    virtual void BounceSound();

    Ref<RigidBody> m_Rigidbody;
    Ref<AudioSource> m_Audio;
};

} // namespace gloam
