// Physics world: putting bodies and shape objects into Bullet's world from their records
// (compound shapes, mass properties, motion flags, broadphase filters), in batches.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// Turns shape and body records into Bullet objects and keeps them in step with later changes.
// Solid shapes of a body are merged into its rigid body by RebuildBody, while triggers and shapes
// without a body get a collision object of their own from AttachObject; Attach picks between the
// two. Neither path enters the world at once: both queue the slot in toAdd and set a waiting flag,
// and AddWaiting later adds the queue in one batch. RebuildBody relies on ApplyMotion for mass and
// flags, and SyncTriggers moves a body's separate objects along with it.
void PhysicsWorld::Impl::AttachObject(ShapeRec& s) {
    BodyRec* b = BodyOf(s);
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(s.shape.get());
    obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                           (s.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    obj->setUserPointer(&s);
    obj->setUserIndex(static_cast<int>(1u << s.layer));
    obj->setUserIndex2(s.trigger ? kTriggerObject : 0);
    obj->setUserIndex3(b ? static_cast<int>(b->slot) : -1);
    const btTransform t = ShapeWorld(s);
    obj->setWorldTransform(t);
    obj->setInterpolationWorldTransform(t);
    const bool moving = b && IsMoving(*b);
    s.group = moving ? kMovingGroup : kStaticGroup;
    s.mask = moving ? (kStaticGroup | kMovingGroup) : kMovingGroup;
    obj->forceActivationState(moving ? b->rb->getActivationState() : ISLAND_SLEEPING);
    s.object = std::move(obj);
    if (!s.waiting) toAdd.push_back(s.slot | kShapeEntry);
    s.waiting = true;
    if (b)
        MarkChanged(*b);
    else
        MarkChanged(s);
}

void PhysicsWorld::Impl::DetachObject(ShapeRec& s) {
    if (!s.object) return;
    // An object still waiting has no broadphase handle and was never added. Its entry stays in
    // toAdd, and AddWaiting skips it because the flag is cleared below.
    if (s.object->getBroadphaseHandle()) world.removeCollisionObject(s.object.get());
    s.object.reset();
    s.waiting = false;
}

// Puts the waiting bodies and objects into Bullet's world, in one batch.
void PhysicsWorld::Impl::AddWaiting() {
    if (toAdd.empty()) return;
    batch.clear();
    for (const std::uint32_t entry : toAdd) {
        if (entry & kShapeEntry) {
            ShapeRec& s = *shapes[entry & ~kShapeEntry];
            // Entries can be stale or doubled: detaching and attaching again before the batch
            // leaves two for one slot. The first clears the flag and the second is skipped.
            if (!s.waiting || !s.object) continue;
            s.waiting = false;
            batch.push_back({s.object.get(), nullptr, s.group, s.mask});
        } else {
            BodyRec& b = *bodies[entry];
            if (!b.waiting || !b.rb) continue;
            b.waiting = false;
            batch.push_back({b.rb.get(), b.rb.get(), b.group, b.mask});
        }
    }
    toAdd.clear();
    world.AddBatch(batch, broadphase);
}

// Puts an enabled shape into the world in its form: its own object, or part of its body.
void PhysicsWorld::Impl::Attach(ShapeRec& s) {
    if (!s.enabled) return;
    if (IsBodySolid(s))
        RebuildBody(*bodies[s.body]);
    else
        AttachObject(s);
    // Runs after the attach, since the flag depends on which shapes now have their own object.
    if (BodyRec* b = BodyOf(s)) RefreshTriggerFlag(*b);
}

void PhysicsWorld::Impl::RefreshTriggerFlag(BodyRec& b) {
    b.hasTriggers = std::any_of(b.shapes.begin(), b.shapes.end(), [&](std::uint32_t slot) {
        return shapes[slot]->object != nullptr;
    });
}

void PhysicsWorld::Impl::SyncTriggers(BodyRec& b) {
    if (!b.hasTriggers) return;
    // The objects follow the body's own pose, not its centre of mass, because shape poses are
    // stored relative to the body.
    const btTransform pose = PoseOf(b);
    const int state = b.rb->getActivationState();
    for (std::uint32_t slot : b.shapes) {
        ShapeRec& s = *shapes[slot];
        if (!s.object) continue;
        const btTransform t = pose * s.pose;
        s.object->setWorldTransform(t);
        s.object->setInterpolationWorldTransform(t);
        if (IsMoving(b)) s.object->forceActivationState(state);
        UpdateBounds(s.object.get());
    }
}

void PhysicsWorld::Impl::ApplyGravity(BodyRec& b) {
    const bool pulled = b.useGravity && b.motion == MotionKind::Dynamic;
    b.rb->setGravity(pulled ? gravity : btVector3(0, 0, 0));
}

// Rebuilds the body's collision shape, mass properties and motion flags from its records
// and puts it back in the world, keeping its pose and velocity.
void PhysicsWorld::Impl::RebuildBody(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    // Both poses are taken before the centre of mass changes. Bullet's transform sits at the
    // centre of mass, so the old comInverse is what turns it back into the body's pose.
    const btTransform pose = PoseOf(b);
    const btTransform interpolationPose = rb.getInterpolationWorldTransform() * b.comInverse;
    // The body leaves the world while its old shape is still in place; it is added again with the
    // new shape, group and mask by the next batch.
    if (rb.isInWorld()) world.removeRigidBody(&rb);

    b.solids.clear();
    b.layerBits = 0;
    for (std::uint32_t slot : b.shapes) {
        const ShapeRec& s = *shapes[slot];
        if (s.enabled && !s.trigger) {
            b.solids.push_back(slot);
            b.layerBits |= 1u << s.layer;
        }
    }

    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = b.placeholder.get();
    btTransform com = btTransform::getIdentity();
    btVector3 inertia(0.1f, 0.1f, 0.1f); // a solid ball of radius 0.5 per unit mass
    // A lone solid is used directly: its own pose becomes the centre of mass frame, so no compound
    // is needed.
    if (b.solids.size() == 1) {
        const ShapeRec& s = *shapes[b.solids[0]];
        shape = s.shape.get();
        com = s.pose;
        s.shape->calculateLocalInertia(1.0f, inertia);
    } else if (b.solids.size() > 1) {
        compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
        std::vector<btScalar> masses;
        float total = 0.0f;
        for (std::uint32_t slot : b.solids) {
            const ShapeRec& s = *shapes[slot];
            compound->addChildShape(s.pose, s.shape.get());
            // Mass is shared out by volume, as if all solids had one density. Volumes of 1 and 3
            // become shares of 0.25 and 0.75; if the total is practically zero, the shares are
            // equal.
            masses.push_back(Volume(s.geometry));
            total += masses.back();
        }
        for (btScalar& m : masses)
            m = total > 1.0e-12f ? m / total : 1.0f / static_cast<float>(masses.size());
        compound->calculatePrincipalAxisTransform(masses.data(), com, inertia);
        // Children are moved to be relative to the new centre, so they stay put in the world. Two
        // equal balls at x = 0 and x = 2 give a centre at x = 1 and children at -1 and +1. The
        // bounds are recomputed once, after the loop.
        const btTransform comInverse = com.inverse();
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            compound->updateChildTransform(i, comInverse * shapes[b.solids[i]]->pose, false);
        compound->recalculateLocalAabb();
        shape = compound.get();
    }
    rb.setCollisionShape(shape);
    // This destroys the previous compound, so the body must already point at its new shape.
    b.compound = std::move(compound);
    b.com = com;
    b.comInverse = com.inverse();
    b.unitInertia = inertia;
    rb.setUserIndex(static_cast<int>(b.layerBits));

    // Must come before ApplyMotion, which copies this transform into the motion state and derives
    // the world inertia from its rotation.
    const btTransform t = pose * com;
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(interpolationPose * com);
    ApplyMotion(b);

    const bool moving = IsMoving(b);
    const int group = moving ? kMovingGroup : kStaticGroup;
    int mask = moving ? (kStaticGroup | kMovingGroup) : kMovingGroup;
    // Without solids the body must not form pairs through its placeholder shape.
    if (b.solids.empty()) mask = 0;
    b.group = group;
    b.mask = mask;
    // Several rebuilds before the next batch share one entry.
    if (!b.waiting) toAdd.push_back(b.slot);
    b.waiting = true;
    ApplyGravity(b);
    if (b.motion == MotionKind::Static)
        rb.forceActivationState(ISLAND_SLEEPING);
    else if (b.motion == MotionKind::Kinematic)
        rb.forceActivationState(DISABLE_DEACTIVATION);
    else
        rb.activate(true);
    MarkChanged(b);
}

// Mass, flags and motion state for the body's motion kind; the body is out of the world.
void PhysicsWorld::Impl::ApplyMotion(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b.solids.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b.motion == MotionKind::Dynamic) {
        rb.setMotionState(nullptr);
        // unitInertia is for a mass of 1, so it scales directly: 0.1 at mass 3 gives 0.3.
        rb.setMassProps(b.mass, b.unitInertia * b.mass);
    } else {
        rb.setMassProps(0.0f, btVector3(0, 0, 0));
        if (b.motion == MotionKind::Kinematic) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            // setMotionState reads the pose back from the motion state, so without this the body
            // would jump to an outdated one.
            b.motionState->setWorldTransform(rb.getWorldTransform());
            rb.setMotionState(b.motionState.get());
        } else {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            rb.setMotionState(nullptr);
        }
    }
    // Set after setMassProps, which marks a body of zero mass as static by itself; this leaves a
    // kinematic body with only its own flag.
    rb.setCollisionFlags(flags);
    rb.setLinearFactor(Factors(b.freezePosition));
    rb.setAngularFactor(Factors(b.freezeRotation));
    // setMassProps changes only the local inertia; the world tensor, which OnPreTick uses for
    // torque, has to be refreshed.
    rb.updateInertiaTensor();
    // OnPreTick spends torque only on dynamic bodies, so a leftover would otherwise act once the
    // body became dynamic again.
    if (b.motion != MotionKind::Dynamic) b.torque.setZero();
    if (b.motion == MotionKind::Static) {
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        b.stepLinear = b.stepAngular = btVector3(0, 0, 0);
    }
}

} // namespace gloam
