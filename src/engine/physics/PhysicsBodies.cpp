// Physics world: rigid bodies, their poses, motion kinds, mass, drag, limits and velocities.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// ----- bodies

BodyId PhysicsWorld::CreateBody(const BodyDesc& desc) {
    // Everything is checked before a slot is taken, so a refused description uses up no record.
    // Only the first problem is reported. Finite comes before each comparison because NaN compares
    // false with everything and would pass "mass <= 0".
    Impl& w = *m_impl;
    const char* problem = nullptr;
    if (!ValidPose(desc.pose))
        problem = "pose is not finite or has a zero rotation";
    else if (!Finite(desc.mass) || desc.mass <= 0.0f)
        problem = "mass must be a positive number";
    else if (!Finite(desc.drag) || desc.drag < 0.0f || !Finite(desc.angularDrag) ||
             desc.angularDrag < 0.0f)
        problem = "drag and angular drag must be zero or positive";
    else if (!Finite(desc.maxAngularVelocity) || desc.maxAngularVelocity < 0.0f)
        problem = "max angular velocity must be zero or positive";
    if (problem) {
        w.Fail(std::string("CreateBody: ") + problem);
        return NoBody;
    }

    // The slot freed last is reused first. Records are held by unique_ptr, so their addresses stay
    // the same when the vector grows; the Bullet body's user pointer relies on that.
    std::uint32_t slot;
    if (!w.freeBodies.empty()) {
        slot = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.push_back(std::make_unique<Impl::BodyRec>());
        w.bodies.back()->slot = slot;
    }
    // A reused record still carries values of its previous body, so the settings are assigned
    // anew. Its generation is left as DestroyBody raised it.
    Impl::BodyRec& b = *w.bodies[slot];
    b.alive = true;
    b.motion = desc.motion;
    b.mass = desc.mass;
    b.drag = desc.drag;
    b.angularDrag = desc.angularDrag;
    b.maxAngularVelocity = desc.maxAngularVelocity;
    b.useGravity = desc.useGravity;
    b.freezePosition = desc.freezePosition;
    b.freezeRotation = desc.freezeRotation;
    b.userData = desc.userData;
    b.com = b.comInverse = btTransform::getIdentity();
    b.stepLinear = b.stepAngular = btVector3(0, 0, 0);
    b.torque.setZero();
    // The body has no shapes yet, so a tiny sphere serves as its collision shape for construction.
    b.placeholder = std::make_unique<btSphereShape>(0.01f);
    const btTransform t = ToBt(desc.pose);
    b.motionState = std::make_unique<btDefaultMotionState>(t);
    // Bullet treats mass 0 as static, and without a motion state it takes the pose from
    // m_startWorldTransform. The wanted mass and motion kind are already in the record when
    // RebuildBody runs below.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, b.placeholder.get());
    info.m_startWorldTransform = t;
    info.m_linearSleepingThreshold = kSleepLinear;
    info.m_angularSleepingThreshold = kSleepAngular;
    b.rb = std::make_unique<btRigidBody>(info);
    // Without this flag Bullet gives a dynamic body the world's gravity as it is added, whatever
    // useGravity says.
    b.rb->setFlags(BT_DISABLE_WORLD_GRAVITY);
    b.rb->setUserPointer(&b);
    b.rb->setUserIndex2(kBodyObject);
    b.rb->setUserIndex3(static_cast<int>(slot));
    w.RebuildBody(b);
    return w.IdOf(b);
}

bool PhysicsWorld::DestroyBody(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "DestroyBody");
    if (!b) return false;
    // Shapes are purged and detached first, while the body and its shapes still exist.
    for (std::uint32_t slot : b->shapes) {
        Impl::ShapeRec& s = *w.shapes[slot];
        w.Purge(slot);
        w.DetachObject(s);
    }
    // Bullet's world keeps a plain pointer to the body, so the body has to leave it before being
    // freed.
    if (b->rb->isInWorld()) w.world.removeRigidBody(b->rb.get());
    b->waiting = false;
    // The Bullet body goes before the compound, motion state and placeholder, because it may hold
    // plain pointers to them. The shapes follow the compound for the same reason, which is why
    // they need a second loop.
    b->rb.reset();
    b->compound.reset();
    for (std::uint32_t slot : b->shapes) {
        Impl::ShapeRec& s = *w.shapes[slot];
        s.shape.reset();
        s.alive = false;
        ++s.generation;
        w.freeShapes.push_back(slot);
    }
    b->shapes.clear();
    b->solids.clear();
    b->motionState.reset();
    b->placeholder.reset();
    b->alive = false;
    // Raising the generation lets an id of the destroyed body be told from one for the next body
    // in this slot.
    ++b->generation;
    w.freeBodies.push_back(id.index);
    return true;
}

bool PhysicsWorld::IsValid(BodyId id) const {
    return m_impl->Body(id) != nullptr;
}

Pose PhysicsWorld::GetPose(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? ToPose(m_impl->PoseOf(*b)) : Pose{};
}

bool PhysicsWorld::SetBodyPose(BodyId id, const Pose& pose) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetBodyPose");
    if (!b) return false;
    if (!ValidPose(pose)) return w.Fail(BadPose("SetBodyPose"));
    // Bullet's world transform is that of the centre of mass, so the offset is applied on the
    // right. A body at (0, 1, 0), unrotated, with its centre at (0, 0.5, 0) gets (0, 1.5, 0).
    const btTransform t = ToBt(pose) * b->com;
    btRigidBody& rb = *b->rb;
    rb.setWorldTransform(t);
    // Moving the interpolation transform as well makes this a jump: Bullet derives a kinematic
    // body's velocity from the difference between the two.
    rb.setInterpolationWorldTransform(t);
    // Bullet reads a kinematic body's pose from its motion state at each step, so an old pose left
    // there would undo the move.
    if (b->motion == MotionKind::Kinematic) b->motionState->setWorldTransform(t);
    if (b->motion == MotionKind::Dynamic) rb.activate(true);
    // The world-space inertia depends on the rotation, which may just have changed.
    rb.updateInertiaTensor();
    w.UpdateBounds(&rb);
    w.SyncTriggers(*b);
    w.MarkChanged(*b);
    return true;
}

bool PhysicsWorld::MoveKinematic(BodyId id, const Pose& pose) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "MoveKinematic");
    if (!b) return false;
    if (!ValidPose(pose)) return w.Fail(BadPose("MoveKinematic"));
    // Only a kinematic body can be moved this way; for the other kinds the call becomes a plain
    // SetBodyPose.
    if (b->motion != MotionKind::Kinematic) return SetBodyPose(id, pose);
    const btTransform t = ToBt(pose) * b->com;
    // The interpolation transform is left alone, unlike in SetBodyPose, so Bullet's next step sees
    // the distance covered and gives the body a matching velocity.
    b->motionState->setWorldTransform(t);
    b->rb->setWorldTransform(t);
    w.UpdateBounds(b->rb.get());
    w.SyncTriggers(*b);
    w.MarkChanged(*b);
    return true;
}

bool PhysicsWorld::SetMotionKind(BodyId id, MotionKind motion) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetMotionKind");
    if (!b) return false;
    if (b->motion == motion) return true;
    // This has to be worked out before b->motion is overwritten. Only a change to or from Static
    // counts: Kinematic to Dynamic leaves it false, Static to Dynamic makes it true.
    const bool groupChanges = Impl::IsMoving(*b) != (motion != MotionKind::Static);
    b->motion = motion;
    w.RebuildBody(*b);
    if (groupChanges) {
        // Bullet fixes an object's collision group when it is added to the world, so each shape
        // with an object of its own is taken out and added again.
        for (std::uint32_t slot : b->shapes) {
            Impl::ShapeRec& s = *w.shapes[slot];
            if (!s.object) continue;
            w.DetachObject(s);
            w.AttachObject(s);
        }
    }
    return true;
}

MotionKind PhysicsWorld::GetMotionKind(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? b->motion : MotionKind::Static;
}

bool PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
    // False means Dynamic, even for a body that was Static before.
    return SetMotionKind(id, kinematic ? MotionKind::Kinematic : MotionKind::Dynamic);
}

bool PhysicsWorld::IsKinematic(BodyId id) const {
    return GetMotionKind(id) == MotionKind::Kinematic && IsValid(id);
}

bool PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetUseGravity");
    if (!b) return false;
    b->useGravity = useGravity;
    w.ApplyGravity(*b);
    // A sleeping body is not moved by the solver, so it would hang where it is until something
    // else woke it.
    if (b->motion == MotionKind::Dynamic) w.Wake(*b);
    return true;
}

bool PhysicsWorld::SetMass(BodyId id, float mass) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetMass");
    if (!b) return false;
    if (!Finite(mass) || mass <= 0.0f) return w.Fail("SetMass: mass must be a positive number");
    // The mass is stored for every motion kind, but Bullet is told only for a dynamic body, as a
    // non-zero mass would stop it treating the body as static.
    b->mass = mass;
    if (b->motion == MotionKind::Dynamic) {
        // Inertia grows in proportion to mass, so the value for mass 1 is scaled: 0.4 on an axis
        // becomes 2 at mass 5.
        b->rb->setMassProps(mass, b->unitInertia * mass);
        b->rb->updateInertiaTensor();
        w.ApplyGravity(*b);
    }
    return true;
}

float PhysicsWorld::GetMass(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? b->mass : 0.0f;
}

bool PhysicsWorld::SetDrag(BodyId id, float drag) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetDrag");
    if (!b) return false;
    if (!Finite(drag) || drag < 0.0f) return w.Fail("SetDrag: drag must be zero or positive");
    // Only the record changes, here and in SetAngularDrag; Bullet's own damping is not set by
    // either.
    b->drag = drag;
    return true;
}

bool PhysicsWorld::SetAngularDrag(BodyId id, float angularDrag) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetAngularDrag");
    if (!b) return false;
    if (!Finite(angularDrag) || angularDrag < 0.0f)
        return w.Fail("SetAngularDrag: angular drag must be zero or positive");
    b->angularDrag = angularDrag;
    return true;
}

bool PhysicsWorld::SetMaxAngularVelocity(BodyId id, float maxAngularVelocity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetMaxAngularVelocity");
    if (!b) return false;
    if (!Finite(maxAngularVelocity) || maxAngularVelocity < 0.0f)
        return w.Fail("SetMaxAngularVelocity: the limit must be zero or positive");
    b->maxAngularVelocity = maxAngularVelocity;
    // A body already spinning faster than the new limit is slowed at once, not at its next change
    // of velocity.
    if (b->motion == MotionKind::Dynamic) w.ClampSpin(*b);
    return true;
}

bool PhysicsWorld::SetConstraints(BodyId id, glm::bvec3 freezePosition, glm::bvec3 freezeRotation) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetConstraints");
    if (!b) return false;
    b->freezePosition = freezePosition;
    b->freezeRotation = freezeRotation;
    btRigidBody& rb = *b->rb;
    rb.setLinearFactor(Factors(freezePosition));
    rb.setAngularFactor(Factors(freezeRotation));
    if (b->motion == MotionKind::Dynamic) {
        // The factors scale only later changes, so speed already present on a frozen axis would
        // carry on. With X frozen, (3, 0, 2) becomes (0, 0, 2).
        rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
        rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
        w.Wake(*b);
    }
    return true;
}

glm::vec3 PhysicsWorld::GetLinearVelocity(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    // This is the velocity of the centre of mass, not of the body's own origin.
    return b ? ToGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

bool PhysicsWorld::SetLinearVelocity(BodyId id, glm::vec3 velocity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetLinearVelocity");
    if (!b) return false;
    if (!Finite(velocity)) return w.Fail("SetLinearVelocity: velocity is not finite");
    // For static and kinematic bodies the call succeeds without effect, so callers need not check
    // the kind first.
    if (b->motion != MotionKind::Dynamic) return true;
    b->rb->setLinearVelocity(ToBt(velocity) * b->rb->getLinearFactor());
    w.Wake(*b);
    return true;
}

glm::vec3 PhysicsWorld::GetAngularVelocity(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? ToGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

bool PhysicsWorld::SetAngularVelocity(BodyId id, glm::vec3 velocity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "SetAngularVelocity");
    if (!b) return false;
    if (!Finite(velocity)) return w.Fail("SetAngularVelocity: velocity is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    b->rb->setAngularVelocity(ToBt(velocity) * b->rb->getAngularFactor());
    // The limit is applied after the frozen axes are zeroed, so spin on those does not count
    // towards it.
    w.ClampSpin(*b);
    w.Wake(*b);
    return true;
}

bool PhysicsWorld::WakeUp(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "WakeUp");
    if (!b) return false;
    if (b->motion == MotionKind::Dynamic) w.Wake(*b);
    return true;
}

bool PhysicsWorld::IsSleeping(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    // Static and kinematic bodies never count as sleeping, nor does an id with no body.
    return b && b->motion == MotionKind::Dynamic && !b->rb->isActive();
}

bool PhysicsWorld::ResetMotion(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.LiveBody(id, "ResetMotion");
    if (!b) return false;
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->clearForces();
    // This torque is kept in the record, out of reach of Bullet's clearForces, and would otherwise
    // outlive the reset.
    b->torque.setZero();
    w.MarkChanged(*b);
    return true;
}

std::uint64_t PhysicsWorld::BodyUserData(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    // An id with no body gives 0, the same as a body whose user data is 0; IsValid tells them
    // apart.
    return b ? b->userData : 0;
}

} // namespace gloam
