// Physics world: forces and torques, the spin each may give, and energy a step took.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// ----- forces

namespace {

// World inertia tensor times v; axes of infinite inertia contribute nothing.
btVector3 InertiaTimes(const btRigidBody& rb, const btVector3& v) {
    const btMatrix3x3& r = rb.getWorldTransform().getBasis();
    const btVector3 inv = rb.getInvInertiaDiagLocal();
    // A vector times a matrix multiplies by its transpose, which for a rotation turns world into
    // local axes. There each component is divided by its inverse inertia, so 3 with an inverse of
    // 0.5 becomes 6, and the result is turned back to world axes.
    const btVector3 local = v * r;
    const btVector3 scaled(inv.x() > 0 ? local.x() / inv.x() : 0,
                           inv.y() > 0 ? local.y() / inv.y() : 0,
                           inv.z() > 0 ? local.z() / inv.z() : 0);
    return r * scaled;
}

} // namespace

bool PhysicsWorld::AddForce(BodyId id, glm::vec3 force, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "AddForce");
    if (!b) return false;
    if (!Finite(force)) return w.Fail("AddForce: force is not finite");
    // A body that is not dynamic accepts the call without effect; false is kept for a dead body or
    // a bad force.
    if (b->motion != MotionKind::Dynamic) return true;
    btRigidBody& rb = *b->rb;
    const btVector3 f = ToBt(force);
    switch (mode) {
    case ForceMode::Force:
        rb.applyCentralForce(f);
        break;
    case ForceMode::Acceleration:
        // Bullet divides by mass, so multiplying first makes the result independent of it. The
        // same holds for VelocityChange: with mass 2, a change of 3 is sent as an impulse of 6.
        rb.applyCentralForce(f * b->mass);
        break;
    case ForceMode::Impulse:
        rb.applyCentralImpulse(f);
        break;
    case ForceMode::VelocityChange:
        rb.applyCentralImpulse(f * b->mass);
        break;
    }
    // Bullet's force and impulse calls do not wake a sleeping body, so it is done here.
    w.Wake(*b);
    return true;
}

bool PhysicsWorld::AddRelativeForce(BodyId id, glm::vec3 force, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "AddRelativeForce");
    if (!b) return false;
    if (!Finite(force)) return w.Fail("AddRelativeForce: force is not finite");
    // The force is turned to world axes once, with the pose at the time of the call. AddForce then
    // handles the motion kind and the waking.
    return AddForce(id, ToGlm(w.PoseOf(*b).getBasis() * ToBt(force)), mode);
}

bool PhysicsWorld::AddForceAtPosition(BodyId id, glm::vec3 force, glm::vec3 worldPoint,
                                      ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "AddForceAtPosition");
    if (!b) return false;
    if (!Finite(force) || !Finite(worldPoint))
        return w.Fail("AddForceAtPosition: force or point is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    btRigidBody& rb = *b->rb;
    const btVector3 f = ToBt(force);
    // The arm runs from the centre of mass, so a force through that centre gives no turn. An arm
    // of (1, 0, 0) with force (0, 2, 0) gives torque (0, 0, 2).
    const btVector3 rel = ToBt(worldPoint) - rb.getCenterOfMassPosition();
    // The turning part goes the way of a torque, so its spin respects the body's limit.
    switch (mode) {
    case ForceMode::Force:
        rb.applyCentralForce(f);
        // Force along a frozen axis is removed before the cross product, as Bullet does in its own
        // applyForce, so it cannot turn the body either.
        b->torque += rel.cross(f * rb.getLinearFactor());
        break;
    case ForceMode::Acceleration:
        rb.applyCentralForce(f * b->mass);
        b->torque += rel.cross(f * b->mass * rb.getLinearFactor());
        break;
    case ForceMode::Impulse:
        rb.applyImpulse(f, rel);
        // The impulse changes the spin at once, so the limit has to be applied after it.
        w.ClampSpin(*b);
        break;
    case ForceMode::VelocityChange:
        rb.applyImpulse(f * b->mass, rel);
        w.ClampSpin(*b);
        break;
    }
    w.Wake(*b);
    return true;
}

bool PhysicsWorld::AddTorque(BodyId id, glm::vec3 torque, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "AddTorque");
    if (!b) return false;
    if (!Finite(torque)) return w.Fail("AddTorque: torque is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    btRigidBody& rb = *b->rb;
    const btVector3 t = ToBt(torque);
    // Continuous torques wait for the step (see BodyRec::torque); impulses turn the body at
    // once, within its limit.
    switch (mode) {
    case ForceMode::Force:
        b->torque += t;
        break;
    case ForceMode::Acceleration:
        // Inertia times the wanted angular acceleration is the torque that produces it, so this
        // mode can share the same accumulator.
        b->torque += InertiaTimes(rb, t);
        break;
    case ForceMode::Impulse:
        rb.applyTorqueImpulse(t);
        w.ClampSpin(*b);
        break;
    case ForceMode::VelocityChange:
        // Bullet multiplies the impulse by the inverse inertia, which cancels this factor and
        // leaves the requested change of spin. Axes of infinite inertia get nothing.
        rb.applyTorqueImpulse(InertiaTimes(rb, t));
        w.ClampSpin(*b);
        break;
    }
    w.Wake(*b);
    return true;
}

bool PhysicsWorld::AddRelativeTorque(BodyId id, glm::vec3 torque, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "AddRelativeTorque");
    if (!b) return false;
    if (!Finite(torque)) return w.Fail("AddRelativeTorque: torque is not finite");
    return AddTorque(id, ToGlm(w.PoseOf(*b).getBasis() * ToBt(torque)), mode);
}

// Applies as much of the torque as keeps the gain in rotational energy within maxGain, and returns
// the gain computed for that share. It predicts the spin first, solves for the share, then hands
// the scaled torque to AddTorque.
float PhysicsWorld::AddTorqueWithin(BodyId id, glm::vec3 torque, ForceMode mode, float maxGain) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "AddTorqueWithin");
    if (!b) return false;
    if (!Finite(torque) || !Finite(maxGain))
        return w.Fail("AddTorqueWithin: torque or energy is not finite");
    if (b->motion != MotionKind::Dynamic) return 0.0f;
    const btRigidBody& rb = *b->rb;
    // The spin the torque gives, on top of the spin the body will have before it.
    auto spinOf = [&](const btVector3& t, ForceMode m) {
        // Each case mirrors how AddTorque treats that mode: continuous modes act over one step,
        // impulses at once, and the acceleration and velocity modes leave out the inertia.
        const btMatrix3x3& inv = rb.getInvInertiaTensorWorld();
        switch (m) {
        case ForceMode::Force:
            return inv * t * w.stepDt * rb.getAngularFactor();
        case ForceMode::Acceleration:
            return t * w.stepDt * rb.getAngularFactor();
        case ForceMode::Impulse:
            return inv * t * rb.getAngularFactor();
        case ForceMode::VelocityChange:
            break;
        }
        return t * rb.getAngularFactor();
    };
    // Torque already waiting for the step is counted in, so several calls before one step each
    // build on the spin left by the earlier ones.
    const btVector3 before = rb.getAngularVelocity() + spinOf(b->torque, ForceMode::Force);
    const btVector3 spin = spinOf(ToBt(torque), mode);
    // The gain at a share s of the torque is s * linear + s^2 * square.
    const float linear = before.dot(InertiaTimes(rb, spin));
    const float square = 0.5f * spin.dot(InertiaTimes(rb, spin));
    float share = 1.0f;
    if (linear + square > maxGain) {
        // A negative limit is treated as no allowance.
        const float budget = std::max(0.0f, maxGain);
        // The positive root of square * s^2 + linear * s = budget. With linear 6, square 8 and
        // budget 2 it is (10 - 6) / 16 = 0.25, and the gain is 1.5 + 0.5 = 2. A zero square means
        // the torque gives no spin, so nothing is applied.
        share = square > 0.0f ? (std::sqrt(linear * linear + 4.0f * square * budget) - linear) /
                                    (2.0f * square)
                              : 0.0f;
        // The root can exceed 1 when the limit is negative and the torque brakes the body; more
        // than the requested torque is never applied.
        share = std::clamp(share, 0.0f, 1.0f);
    }
    // The body and the torque were checked above; a torque scaled by a share stays finite.
    if (share > 0.0f && !AddTorque(id, torque * share, mode)) return 0.0f;
    // A torque that slows the spin has a negative gain, which is returned as zero.
    return std::max(0.0f, share * linear + share * share * square);
}

float PhysicsWorld::EnergyLostInStep(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    if (!b || b->motion != MotionKind::Dynamic) return 0.0f;
    const btRigidBody& rb = *b->rb;
    // Linear plus rotational kinetic energy. For mass 2 without spin, slowing from 3 to 1 gives 9
    // - 1 = 8 lost.
    auto energy = [&](const btVector3& v, const btVector3& w) {
        return 0.5f * b->mass * v.length2() + 0.5f * w.dot(InertiaTimes(rb, w));
    };
    // Compares the velocities stored for the step with those the body has now, so an impulse
    // applied after the step and before this call changes the answer.
    const float lost = energy(b->stepLinear, b->stepAngular) -
                       energy(rb.getLinearVelocity(), rb.getAngularVelocity());
    // A body that gained energy reports zero, not a negative loss.
    return std::max(0.0f, lost);
}

} // namespace gloam
