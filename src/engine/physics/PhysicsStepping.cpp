// Physics world: what a step visits (awake and changed bodies, live objects), the resting
// pairs of sleeping objects carried over, and the work before and after Bullet's step.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// The body's objects are scanned this step, and its resting pairs come back to be.
void PhysicsWorld::Impl::SetLive(BodyRec& b) {
    SetLive(b.rb.get());
    for (std::uint32_t slot : b.shapes) {
        ShapeRec& s = *shapes[slot];
        if (s.object) SetLive(s.object.get());
        Wakeful(s);
    }
}

bool PhysicsWorld::Impl::IsLive(const PairState& p) const {
    const btCollisionObject* lo = ObjectOf(*shapes[p.lo]);
    const btCollisionObject* hi = ObjectOf(*shapes[p.hi]);
    return (lo && IsLive(lo)) || (hi && IsLive(hi));
}

void PhysicsWorld::Impl::Rest(const PairState& p) {
    RestingPair r{p};
    r.state.approach.setZero(); // both sides are still
    const auto at = static_cast<std::uint32_t>(resting.size());
    std::vector<std::uint32_t>& lo = shapes[p.lo]->resting;
    std::vector<std::uint32_t>& hi = shapes[p.hi]->resting;
    r.loAt = static_cast<std::uint32_t>(lo.size());
    r.hiAt = static_cast<std::uint32_t>(hi.size());
    lo.push_back(at);
    hi.push_back(at);
    resting.push_back(r);
}

// Takes the entry at `at` out of the shape's list; the last one takes its place.
void PhysicsWorld::Impl::DropPlace(std::uint32_t slot, std::uint32_t at) {
    std::vector<std::uint32_t>& list = shapes[slot]->resting;
    const std::uint32_t last = list.back();
    list[at] = last;
    list.pop_back();
    if (at < list.size()) {
        RestingPair& shifted = resting[last];
        (shifted.state.lo == slot ? shifted.loAt : shifted.hiAt) = at;
    }
}

void PhysicsWorld::Impl::Unrest(std::uint32_t index) {
    DropPlace(resting[index].state.lo, resting[index].loAt);
    DropPlace(resting[index].state.hi, resting[index].hiAt);
    const auto last = static_cast<std::uint32_t>(resting.size() - 1);
    if (index != last) {
        resting[index] = resting[last];
        const RestingPair& shifted = resting[index];
        shapes[shifted.state.lo]->resting[shifted.loAt] = index;
        shapes[shifted.state.hi]->resting[shifted.hiAt] = index;
    }
    resting.pop_back();
}

// Brings the shape's resting pairs back among the scanned ones (merged in after the visit).
void PhysicsWorld::Impl::Wakeful(ShapeRec& s) {
    while (!s.resting.empty()) {
        const std::uint32_t index = s.resting.back();
        taken.push_back(resting[index].state);
        Unrest(index);
    }
}

void PhysicsWorld::Impl::ClampSpin(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    const btVector3 w = rb.getAngularVelocity();
    const float speed = w.length();
    if (speed > b.maxAngularVelocity && speed > 0.0f)
        rb.setAngularVelocity(w * (b.maxAngularVelocity / speed));
}

// Bodies the solver left awake, in Bullet's order, just before their poses are integrated.
void PhysicsWorld::Impl::ClampAwakeSpins() {
    for (btRigidBody* rb : world.active) {
        BodyRec& b = *static_cast<BodyRec*>(rb->getUserPointer());
        if (b.motion == MotionKind::Dynamic) ClampSpin(b);
    }
}

// Sleeping bodies keep their poses and have no velocity; the step visits the bodies awake
// after the last step and those changed since, and marks their objects live.
void PhysicsWorld::Impl::OnPreTick(btScalar dt) {
    ++stepCount;
    // Bodies that fell asleep in the last step start this one without velocity.
    for (std::uint32_t slot : fellAsleep) {
        BodyRec& b = *bodies[slot];
        if (!b.alive || b.listedStep == stepCount || b.rb->isActive()) continue;
        b.stepLinear = b.rb->getLinearVelocity();
        b.stepAngular = b.rb->getAngularVelocity();
        b.stepCom = b.rb->getCenterOfMassPosition();
    }
    fellAsleep.clear();
    stepBodies.swap(touched);
    touched.clear();
    for (std::uint32_t slot : awake) {
        BodyRec& b = *bodies[slot];
        if (b.listedStep == stepCount) continue;
        b.listedStep = stepCount;
        stepBodies.push_back(slot);
    }
    awake.clear();
    for (std::uint32_t slot : stepBodies) {
        BodyRec& b = *bodies[slot];
        if (!b.alive || !b.rb->isInWorld()) continue;
        SetLive(b);
        if (!IsMoving(b)) continue;
        btRigidBody& rb = *b.rb;
        if (b.motion == MotionKind::Dynamic && rb.isActive()) {
            if (b.drag > 0.0f)
                rb.setLinearVelocity(rb.getLinearVelocity() * (1.0f / (1.0f + b.drag * dt)));
            if (b.angularDrag > 0.0f)
                rb.setAngularVelocity(rb.getAngularVelocity() *
                                      (1.0f / (1.0f + b.angularDrag * dt)));
            if (!b.torque.isZero()) {
                rb.setAngularVelocity(rb.getAngularVelocity() + rb.getInvInertiaTensorWorld() *
                                                                    b.torque * dt *
                                                                    rb.getAngularFactor());
                b.torque.setZero();
            }
            ClampSpin(b);
        }
        b.stepLinear = rb.getLinearVelocity();
        b.stepAngular = rb.getAngularVelocity();
        b.stepCom = rb.getCenterOfMassPosition();
        SyncTriggers(b);
    }
    for (std::uint32_t slot : touchedShapes) {
        ShapeRec& s = *shapes[slot];
        if (!s.alive || s.body != kNone || !s.object) continue;
        SetLive(s.object.get());
        Wakeful(s);
    }
    touchedShapes.clear();
    if (!taken.empty()) {
        const auto byKey = [](const PairState& x, const PairState& y) { return x.key < y.key; };
        std::sort(taken.begin(), taken.end(), byKey);
        const auto middle = static_cast<std::ptrdiff_t>(pairs.size());
        pairs.insert(pairs.end(), taken.begin(), taken.end());
        std::inplace_merge(pairs.begin(), pairs.begin() + middle, pairs.end(), byKey);
        taken.clear();
        pairsByShapeValid = false;
    }
}

void PhysicsWorld::Impl::OnPostTick(btScalar) {
    for (btRigidBody* rb : world.active) {
        BodyRec& b = *static_cast<BodyRec*>(rb->getUserPointer());
        if (b.motion == MotionKind::Dynamic) {
            ClampSpin(b);
            moved.push_back(IdOf(b));
        }
        SyncTriggers(b);
        awake.push_back(b.slot);
    }
    // Bodies visited but asleep now: their triggers take their sleep.
    for (std::uint32_t slot : stepBodies) {
        BodyRec& b = *bodies[slot];
        if (!b.alive || !b.rb->isInWorld() || !IsMoving(b) || b.rb->isActive()) continue;
        SyncTriggers(b);
        fellAsleep.push_back(slot);
    }
    std::sort(moved.begin(), moved.end(),
              [](const BodyId& x, const BodyId& y) { return x.index < y.index; });
    ScanContacts();
    for (btCollisionObject* obj : liveObjects)
        obj->setUserIndex2(obj->getUserIndex2() & ~kLiveObject);
    liveObjects.clear();
}

} // namespace gloam
