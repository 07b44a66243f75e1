// Physics world: collision shapes on bodies, static colliders and triggers.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// ----- shapes

ShapeId PhysicsWorld::AddShape(BodyId bodyId, const ShapeDesc& desc) {
    // All checks run before a slot is taken, so a refused call leaves the shape records as they
    // were. An unset body id is allowed and makes a shape that stands alone, with its pose in
    // world space.
    Impl& w = *m_impl;
    Impl::BodyRec* b = nullptr;
    if (bodyId.IsSet()) {
        b = w.LiveBody(bodyId, "AddShape");
        if (!b) return NoShape;
    }
    if (const char* problem = GeometryProblem(desc.geometry)) {
        w.Fail(std::string("AddShape: ") + problem);
        return NoShape;
    }
    if (!ValidPose(desc.pose)) {
        w.Fail(BadPose("AddShape"));
        return NoShape;
    }
    if (desc.layer > 31) {
        w.Fail("AddShape: layer " + std::to_string(desc.layer) + " is not in 0..31");
        return NoShape;
    }
    std::uint32_t slot;
    // A freed slot is reused before the list grows. Its generation was raised on removal, which
    // tells the new id from the old one.
    if (!w.freeShapes.empty()) {
        slot = w.freeShapes.back();
        w.freeShapes.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.shapes.size());
        // Records are held by pointer, so they keep their address when the vector grows;
        // AttachObject stores that address in the Bullet object.
        w.shapes.push_back(std::make_unique<Impl::ShapeRec>());
        w.shapes.back()->slot = slot;
    }
    Impl::ShapeRec& s = *w.shapes[slot];
    s.alive = true;
    s.body = b ? b->slot : kNone;
    s.geometry = desc.geometry;
    s.pose = ToBt(desc.pose);
    s.trigger = desc.trigger;
    s.enabled = true;
    s.layer = desc.layer;
    s.userData = desc.userData;
    s.shape = MakeShape(desc.geometry);
    // Must come before Attach, because RebuildBody gathers the solids from this list.
    if (b) b->shapes.push_back(slot);
    w.Attach(s);
    return w.IdOf(s);
}

bool PhysicsWorld::RemoveShape(ShapeId id) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "RemoveShape");
    if (!s) return false;
    w.Purge(s->slot);
    w.DetachObject(*s);
    if (Impl::BodyRec* b = w.BodyOf(*s)) {
        // Taken off the list first, so that the rebuild leaves the shape out. The search succeeds
        // because AddShape lists each shape it gives to a body.
        b->shapes.erase(std::find(b->shapes.begin(), b->shapes.end(), s->slot));
        // A disabled solid is not part of the body's collision shape, so removing it needs no
        // rebuild.
        if (Impl::IsBodySolid(*s) && s->enabled) w.RebuildBody(*b);
        w.RefreshTriggerFlag(*b);
    }
    // Freed only now: until the rebuild and detach are done, Bullet's objects still point at this
    // shape.
    s->shape.reset();
    s->alive = false;
    // Ids handed out for this slot so far stop matching, even after the slot is reused.
    ++s->generation;
    w.freeShapes.push_back(s->slot);
    return true;
}

bool PhysicsWorld::IsValid(ShapeId id) const {
    return m_impl->Shape(id) != nullptr;
}

bool PhysicsWorld::SetShapeEnabled(ShapeId id, bool enabled) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "SetShapeEnabled");
    if (!s) return false;
    // Repeating the current state succeeds without a rebuild.
    if (s->enabled == enabled) return true;
    if (!enabled) {
        w.Purge(s->slot);
        w.DetachObject(*s);
        // Cleared before the rebuild, which picks its solids by this flag.
        s->enabled = false;
        if (Impl::IsBodySolid(*s)) w.RebuildBody(*w.bodies[s->body]);
        if (Impl::BodyRec* b = w.BodyOf(*s)) w.RefreshTriggerFlag(*b);
    } else {
        // Set before Attach, which does nothing for a disabled shape.
        s->enabled = true;
        w.Attach(*s);
    }
    return true;
}

bool PhysicsWorld::IsShapeEnabled(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s && s->enabled;
}

bool PhysicsWorld::SetShapeLocalPose(ShapeId id, const Pose& localPose) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "SetShapeLocalPose");
    if (!s) return false;
    if (!ValidPose(localPose)) return w.Fail(BadPose("SetShapeLocalPose"));
    Impl::BodyRec* b = w.BodyOf(*s);
    if (!b) return w.Fail("SetShapeLocalPose: shape " + Describe(id.index) + " has no body");
    s->pose = ToBt(localPose);
    // A trigger only needs its object moved, but a solid shifts the body's centre of mass and
    // inertia, so the body is rebuilt. A disabled shape just keeps the pose until it is enabled.
    if (s->object) {
        w.SyncTriggers(*b);
        w.MarkChanged(*b);
    } else if (s->enabled) {
        w.RebuildBody(*b);
    }
    return true;
}

bool PhysicsWorld::SetStaticShapePose(ShapeId id, const Pose& worldPose) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "SetStaticShapePose");
    if (!s) return false;
    if (!ValidPose(worldPose)) return w.Fail(BadPose("SetStaticShapePose"));
    if (s->body != kNone)
        return w.Fail("SetStaticShapePose: shape " + Describe(id.index) +
                      " belongs to a body; move the body or set its local pose");
    s->pose = ToBt(worldPose);
    // With no body to follow, the stored pose is the world pose and goes to the object directly. A
    // disabled shape has no object and picks the pose up when it is attached.
    if (s->object) {
        s->object->setWorldTransform(s->pose);
        s->object->setInterpolationWorldTransform(s->pose);
        w.UpdateBounds(s->object.get());
        w.MarkChanged(*s);
    }
    return true;
}

Pose PhysicsWorld::ShapeWorldPose(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s ? ToPose(m_impl->ShapeWorld(*s)) : Pose{};
}

bool PhysicsWorld::SetShapeLayer(ShapeId id, std::uint32_t layer) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "SetShapeLayer");
    if (!s) return false;
    if (layer > 31)
        return w.Fail("SetShapeLayer: layer " + std::to_string(layer) + " is not in 0..31");
    s->layer = layer;
    if (s->object) s->object->setUserIndex(static_cast<int>(1u << layer));
    if (Impl::BodyRec* b = w.BodyOf(*s)) {
        // Recomputed from all solids, as another one may still use the old layer. With two solids
        // on layer 3, moving one to layer 5 turns 8 into 8 | 32 = 40. Triggers are not in solids
        // and carry their layer on their own object.
        b->layerBits = 0;
        for (std::uint32_t slot : b->solids)
            b->layerBits |= 1u << w.shapes[slot]->layer;
        b->rb->setUserIndex(static_cast<int>(b->layerBits));
    }
    return true;
}

std::uint32_t PhysicsWorld::ShapeLayer(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    // An unknown id also gives 0, which is a valid layer, so the result alone does not show that
    // the shape exists.
    return s ? s->layer : 0;
}

bool PhysicsWorld::SetShapeTrigger(ShapeId id, bool trigger) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "SetShapeTrigger");
    if (!s) return false;
    if (s->trigger == trigger) return true;
    w.Purge(s->slot);
    w.DetachObject(*s);
    // Read before the flag changes, since the body must be rebuilt without a solid that becomes a
    // trigger. In the other direction, Attach does the rebuild that takes the shape in.
    const bool wasBodySolid = Impl::IsBodySolid(*s);
    s->trigger = trigger;
    if (s->enabled) {
        if (wasBodySolid) w.RebuildBody(*w.bodies[s->body]);
        w.Attach(*s);
    }
    if (Impl::BodyRec* b = w.BodyOf(*s)) w.RefreshTriggerFlag(*b);
    return true;
}

bool PhysicsWorld::IsShapeTrigger(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s && s->trigger;
}

bool PhysicsWorld::SetShapeGeometry(ShapeId id, const ShapeGeometry& geometry) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.LiveShape(id, "SetShapeGeometry");
    if (!s) return false;
    if (const char* problem = GeometryProblem(geometry))
        return w.Fail(std::string("SetShapeGeometry: ") + problem);
    // The old shape stays alive until nothing in the world refers to it.
    std::unique_ptr<btCollisionShape> old = std::move(s->shape);
    s->geometry = geometry;
    s->shape = MakeShape(geometry);
    // A separate object is replaced rather than patched, which also queues it for the next batch.
    // A disabled shape only gets its new geometry stored.
    if (s->object) {
        w.DetachObject(*s);
        w.AttachObject(*s);
    } else if (s->enabled && Impl::IsBodySolid(*s)) {
        w.RebuildBody(*w.bodies[s->body]);
    }
    return true;
}

BodyId PhysicsWorld::ShapeBody(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    // NoBody is the answer both for an unknown id and for a shape that stands alone.
    const Impl::BodyRec* b = s ? m_impl->BodyOf(*s) : nullptr;
    return b ? m_impl->IdOf(*b) : NoBody;
}

std::uint64_t PhysicsWorld::ShapeUserData(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s ? s->userData : 0;
}

} // namespace gloam
