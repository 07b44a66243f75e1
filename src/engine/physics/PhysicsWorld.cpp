// Bullet-backed physics world: gravity, stepping and what a step reports.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// Turns handles into live records, noting a refusal for LastError when one is stale, passes
// gravity on to Bullet and the bodies, and advances the world. Step moves the events left pending
// between steps into the new list, enters the waiting bodies, then runs Bullet once; the tick
// callbacks registered by Impl run inside that call. The accessors return references into lists
// that the next accepted Step reuses.
PhysicsWorld::Impl::BodyRec* PhysicsWorld::Impl::LiveBody(BodyId id, const char* call) {
    if (BodyRec* b = Body(id)) return b;
    Fail(std::string(call) + ": body " + Describe(id.index) + kDeadBody);
    return nullptr;
}

PhysicsWorld::Impl::ShapeRec* PhysicsWorld::Impl::LiveShape(ShapeId id, const char* call) {
    if (ShapeRec* s = Shape(id)) return s;
    Fail(std::string(call) + ": shape " + Describe(id.index) + kDeadShape);
    return nullptr;
}

std::string physics_detail::BadPose(const char* op) {
    std::string text = op;
    text += ": pose is not finite or has a zero rotation";
    return text;
}

// ----- PhysicsWorld

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(glm::vec3 gravity) {
    if (!Finite(gravity)) {
        m_impl->Fail("SetGravity: gravity is not finite");
        return;
    }
    m_impl->gravity = ToBt(gravity);
    m_impl->world.setGravity(m_impl->gravity);
    for (auto& b : m_impl->bodies)
        if (b->alive) m_impl->ApplyGravity(*b);
}

glm::vec3 PhysicsWorld::Gravity() const {
    return ToGlm(m_impl->gravity);
}

bool PhysicsWorld::Step(double dt) {
    Impl& w = *m_impl;
    // Negating the comparison refuses NaN too, and a refused step leaves the last step's lists
    // untouched.
    if (!(dt > 0.0) || !std::isfinite(dt))
        return w.Fail("Step: time step " + std::to_string(dt) + " is not a positive number");
    w.events.clear();
    // The cleared list is swapped in, so pending ends up empty and its events come first.
    w.events.swap(w.pending);
    w.moved.clear();
    w.stepDt = static_cast<float>(dt);
    w.AddWaiting();
    // With zero substeps Bullet takes dt whole: 0.05 gives one step of 0.05 s, not several fixed
    // ones.
    w.world.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    w.world.EndSweep(w.broadphase);
    return true;
}

const std::vector<ContactEvent>& PhysicsWorld::ContactEvents() const {
    return m_impl->events;
}
const std::vector<BodyId>& PhysicsWorld::MovedBodies() const {
    return m_impl->moved;
}
const std::string& PhysicsWorld::LastError() const {
    return m_impl->lastError;
}

} // namespace gloam
