// Bullet-backed physics world: body and shape records, stepping, contact tracking and queries.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <glm/glm.hpp>

#include <LinearMath/btAabbUtil2.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

namespace gloam {
namespace {

constexpr std::uint32_t kNone = 0xffffffffu;

// Broadphase groups: static colliders pair only with moving objects; moving ones with all.
constexpr int kStaticGroup = 1;
constexpr int kMovingGroup = 2;

// Bits kept in a collision object's user index 2.
constexpr int kTriggerObject = 1;
constexpr int kBodyObject = 2;

// A pair starts touching when a contact point is this deep or deeper (a small tolerance above
// zero); a solid pair stays in touch while a point is within kStayDistance, which rides out the
// solver's resting jitter.
constexpr float kTouchDistance = 0.001f;
constexpr float kStayDistance = 0.01f;
constexpr float kMaxRayLength = 1.0e5f;
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

btVector3 ToBt(glm::vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
glm::vec3 ToGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
btQuaternion ToBt(glm::quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
glm::quat ToGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}

btTransform ToBt(const Pose& p) {
    return btTransform(ToBt(glm::normalize(p.rotation)), ToBt(p.position));
}

Pose ToPose(const btTransform& t) {
    return Pose{ToGlm(t.getOrigin()), ToGlm(t.getRotation())};
}

bool Finite(float f) {
    return std::isfinite(f);
}
bool Finite(glm::vec3 v) {
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

bool ValidPose(const Pose& p) {
    const glm::quat& q = p.rotation;
    return Finite(p.position) && Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w) &&
           glm::length(q) > 1.0e-6f;
}

btVector3 Factors(glm::bvec3 frozen) {
    return btVector3(frozen.x ? 0.0f : 1.0f, frozen.y ? 0.0f : 1.0f, frozen.z ? 0.0f : 1.0f);
}

std::string Describe(std::uint32_t index) {
    return std::to_string(index);
}

const char* GeometryProblem(const ShapeGeometry& g) {
    switch (g.type) {
    case ShapeType::Box:
        return Finite(g.size) ? nullptr : "box size is not finite";
    case ShapeType::Sphere:
        return Finite(g.radius) ? nullptr : "sphere radius is not finite";
    case ShapeType::Capsule:
        if (!Finite(g.radius) || !Finite(g.height)) return "capsule radius or height is not finite";
        return g.axis >= 0 && g.axis <= 2 ? nullptr : "capsule axis must be 0, 1 or 2";
    }
    return "unknown shape type";
}

// Negative sizes count as their magnitude; a capsule shorter than its two caps is a sphere.
std::unique_ptr<btCollisionShape> MakeShape(const ShapeGeometry& g) {
    switch (g.type) {
    case ShapeType::Box:
        return std::make_unique<btBoxShape>(ToBt(glm::abs(g.size) * 0.5f));
    case ShapeType::Sphere:
        return std::make_unique<btSphereShape>(std::abs(g.radius));
    case ShapeType::Capsule: {
        const float r = std::abs(g.radius);
        const float cylinder = std::max(0.0f, std::abs(g.height) - 2.0f * r);
        if (g.axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
        if (g.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    }
    return std::make_unique<btSphereShape>(0.0f);
}

float Volume(const ShapeGeometry& g) {
    constexpr float pi = 3.14159265f;
    switch (g.type) {
    case ShapeType::Box: {
        const glm::vec3 s = glm::abs(g.size);
        return s.x * s.y * s.z;
    }
    case ShapeType::Sphere:
        return 4.0f / 3.0f * pi * std::pow(std::abs(g.radius), 3.0f);
    case ShapeType::Capsule: {
        const float r = std::abs(g.radius);
        const float cylinder = std::max(0.0f, std::abs(g.height) - 2.0f * r);
        return pi * r * r * cylinder + 4.0f / 3.0f * pi * r * r * r;
    }
    }
    return 0.0f;
}

// Same-body pairs never meet; otherwise the usual group and mask test.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if ((p0->m_collisionFilterGroup & p1->m_collisionFilterMask) == 0 ||
            (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) == 0)
            return false;
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return o0->getUserIndex3() < 0 || o0->getUserIndex3() != o1->getUserIndex3();
    }
};

// Bullet's pair cache finds a proxy's pairs by walking every pair, so each removal of a
// collision object (and each rebuild of a body) cost the whole scene's pairs. This one also
// keeps every proxy's partners, so removing an object costs the pairs it is in.
class PairCache : public btHashedOverlappingPairCache {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) override {
        if (!needsBroadphaseCollision(p0, p1)) return nullptr;
        if (btBroadphasePair* known = findPair(p0, p1)) return known;
        btBroadphasePair* pair = btHashedOverlappingPairCache::addOverlappingPair(p0, p1);
        if (pair) {
            partners_[p0].insert(p1);
            partners_[p1].insert(p0);
        }
        return pair;
    }

    void* removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1,
                                btDispatcher* dispatcher) override {
        Unlink(p0, p1);
        Unlink(p1, p0);
        return btHashedOverlappingPairCache::removeOverlappingPair(p0, p1, dispatcher);
    }

    void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
        auto it = partners_.find(proxy);
        if (it == partners_.end()) return;
        for (btBroadphaseProxy* other : it->second)
            if (btBroadphasePair* pair = findPair(proxy, other))
                cleanOverlappingPair(*pair, dispatcher);
    }

    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy,
                                               btDispatcher* dispatcher) override {
        auto it = partners_.find(proxy);
        if (it == partners_.end()) return;
        const std::vector<btBroadphaseProxy*> others(it->second.begin(), it->second.end());
        for (btBroadphaseProxy* other : others)
            removeOverlappingPair(proxy, other, dispatcher);
        partners_.erase(proxy);
    }

private:
    void Unlink(btBroadphaseProxy* from, btBroadphaseProxy* to) {
        auto it = partners_.find(from);
        if (it == partners_.end()) return;
        it->second.erase(to);
        if (it->second.empty()) partners_.erase(it);
    }

    std::unordered_map<btBroadphaseProxy*, std::unordered_set<btBroadphaseProxy*>> partners_;
};

// The dynamics world with one more hook inside each internal step: after the solver and before
// the poses are integrated, every awake body's spin is held to its limit, so a contact that
// spun a body up cannot carry it through the floor with that spin. Bullet finds a body in its
// list of moving bodies by a linear search on removal; this world also keeps each one's place,
// removing it the same way (the last one takes its place) at once.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void (*beforeIntegrate)(void* user) = nullptr;
    void* beforeIntegrateUser = nullptr;

    void addRigidBody(btRigidBody* body) override {
        const int before = m_nonStaticRigidBodies.size();
        btDiscreteDynamicsWorld::addRigidBody(body);
        Placed(body, before);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        const int before = m_nonStaticRigidBodies.size();
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
        Placed(body, before);
    }
    void removeRigidBody(btRigidBody* body) override {
        if (auto it = places_.find(body); it != places_.end()) {
            const int at = it->second;
            places_.erase(it);
            const int last = m_nonStaticRigidBodies.size() - 1;
            if (at != last) {
                m_nonStaticRigidBodies[at] = m_nonStaticRigidBodies[last];
                places_[m_nonStaticRigidBodies[at]] = at;
            }
            m_nonStaticRigidBodies.pop_back();
        }
        btCollisionWorld::removeCollisionObject(body);
    }

protected:
    void integrateTransforms(btScalar timeStep) override {
        if (beforeIntegrate) beforeIntegrate(beforeIntegrateUser);
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    }

private:
    void Placed(btRigidBody* body, int before) {
        if (m_nonStaticRigidBodies.size() > before) places_[body] = before;
    }

    std::unordered_map<const btRigidBody*, int> places_;
};

} // namespace

struct PhysicsWorld::Impl {
    struct BodyRec {
        std::uint32_t slot = 0;
        std::uint32_t generation = 1;
        bool alive = false;
        MotionKind motion = MotionKind::Dynamic;
        float mass = 1.0f;
        float drag = 0.0f;
        float angularDrag = 0.05f;
        float maxAngularVelocity = 7.0f;
        bool useGravity = true;
        glm::bvec3 freezePosition{false};
        glm::bvec3 freezeRotation{false};
        std::uint64_t userData = 0;
        std::unique_ptr<btRigidBody> rb;
        std::unique_ptr<btDefaultMotionState> motionState;
        std::unique_ptr<btSphereShape> placeholder; // stands in while the body has no solid shape
        std::unique_ptr<btCompoundShape> compound;
        btTransform com = btTransform::getIdentity(); // body frame = pose * com
        btTransform comInverse = btTransform::getIdentity();
        btVector3 unitInertia{0.1f, 0.1f, 0.1f}; // inertia per unit mass
        std::vector<std::uint32_t> shapes;       // every shape, in the order added
        std::vector<std::uint32_t> solids;       // enabled solid shapes, compound child order
        std::uint32_t layerBits = 0;
        bool hasTriggers = false;
        // Velocities and centre of mass at the start of the step, for contact velocities.
        btVector3 stepLinear{0, 0, 0};
        btVector3 stepAngular{0, 0, 0};
        btVector3 stepCom{0, 0, 0};
        // Torque gathered for the next step (world space). It is turned into spin before the
        // solver runs, within the body's limit, instead of being left to Bullet, whose solver
        // would integrate it unclamped and feed that spin into the contacts.
        btVector3 torque{0, 0, 0};
    };

    struct ShapeRec {
        std::uint32_t slot = 0;
        std::uint32_t generation = 1;
        bool alive = false;
        std::uint32_t body = kNone;
        ShapeGeometry geometry;
        btTransform pose = btTransform::getIdentity(); // local to the body, or world
        bool trigger = false;
        bool enabled = true;
        std::uint32_t layer = 0;
        std::uint64_t userData = 0;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object; // own object: static colliders, triggers
    };

    // A pair with contact points. Trigger pairs are kept while touching; solid pairs also while
    // merely near (points within the contact margin), remembering the approach velocity: the
    // solver may already stop a body in the step before its points reach the surface.
    struct PairState {
        std::uint64_t key = 0;
        std::uint32_t lo = 0, hi = 0;
        bool collision = false;
        bool loTrigger = false, hiTrigger = false;
        bool touching = false;
        bool ended = false; // purged since the step: its exit is already pending
        btVector3 approach{0, 0, 0};
    };

    struct Touch {
        std::uint64_t key = 0;
        std::uint32_t lo = 0, hi = 0;
        float distance = 0.0f;
        const btPersistentManifold* manifold = nullptr;
        int point = 0;
        bool loIsBody0 = true;
    };

    PairFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    PairCache pairCache;
    btDbvtBroadphase broadphase{&pairCache};
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<ShapeRec>> shapes;
    std::vector<std::uint32_t> freeBodies, freeShapes;
    std::vector<std::uint32_t> movingBodies; // kinematic and dynamic slots
    bool movingDirty = false;

    btVector3 gravity{0.0f, -9.81f, 0.0f};
    float stepDt = 0.02f;
    std::vector<PairState> pairs; // touching pairs after the last step, sorted by key
    // (shape slot, index in pairs) for every live pair, sorted; built by the first purge
    // after a step, so that each purge costs the pairs of its shape.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairsByShape;
    bool pairsByShapeValid = false;
    std::vector<PairState> nextPairs;
    std::vector<Touch> touches;
    std::vector<ContactEvent> events, pending, enters, stays;
    std::vector<BodyId> moved;
    std::string lastError;

    Impl() {
        world.setGravity(gravity);
        world.setForceUpdateAllAabbs(false);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setInternalTickCallback(&Impl::PreTick, this, true);
        world.setInternalTickCallback(&Impl::PostTick, this, false);
        world.beforeIntegrate = &Impl::BeforeIntegrate;
        world.beforeIntegrateUser = this;
    }

    ~Impl() {
        for (auto& s : shapes)
            if (s->object && s->object->getBroadphaseHandle())
                world.removeCollisionObject(s->object.get());
        for (auto& b : bodies)
            if (b->rb && b->rb->isInWorld()) world.removeRigidBody(b->rb.get());
    }

    bool Fail(std::string message) {
        lastError = std::move(message);
        return false;
    }

    // ----- lookups

    BodyRec* Body(BodyId id) const {
        if (id.index >= bodies.size()) return nullptr;
        BodyRec* b = bodies[id.index].get();
        return b->alive && b->generation == id.generation ? b : nullptr;
    }

    ShapeRec* Shape(ShapeId id) const {
        if (id.index >= shapes.size()) return nullptr;
        ShapeRec* s = shapes[id.index].get();
        return s->alive && s->generation == id.generation ? s : nullptr;
    }

    BodyRec* BodyOf(const ShapeRec& s) const {
        return s.body == kNone ? nullptr : bodies[s.body].get();
    }

    BodyId IdOf(const BodyRec& b) const { return BodyId{b.slot, b.generation}; }
    ShapeId IdOf(const ShapeRec& s) const { return ShapeId{s.slot, s.generation}; }

    // The shape behind a collision object and a compound child index (-1 when not compound).
    std::uint32_t Resolve(const btCollisionObject* obj, int child) const {
        if (obj->getUserIndex2() & kBodyObject) {
            const auto* b = static_cast<const BodyRec*>(obj->getUserPointer());
            if (b->solids.size() == 1) return b->solids[0];
            if (child >= 0 && static_cast<std::size_t>(child) < b->solids.size())
                return b->solids[static_cast<std::size_t>(child)];
            return kNone;
        }
        return static_cast<const ShapeRec*>(obj->getUserPointer())->slot;
    }

    static bool IsMoving(const BodyRec& b) { return b.motion != MotionKind::Static; }

    btTransform PoseOf(const BodyRec& b) const { return b.rb->getWorldTransform() * b.comInverse; }

    btTransform ShapeWorld(const ShapeRec& s) const {
        const BodyRec* b = BodyOf(s);
        return b ? PoseOf(*b) * s.pose : s.pose;
    }

    ContactSide Side(std::uint32_t slot) const {
        const ShapeRec& s = *shapes[slot];
        ContactSide side;
        side.shape = IdOf(s);
        side.shapeUserData = s.userData;
        if (const BodyRec* b = BodyOf(s)) {
            side.body = IdOf(*b);
            side.bodyUserData = b->userData;
        }
        return side;
    }

    // ----- shape objects (static colliders and triggers)

    void AttachObject(ShapeRec& s) {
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
        world.addCollisionObject(obj.get(), moving ? kMovingGroup : kStaticGroup,
                                 moving ? (kStaticGroup | kMovingGroup) : kMovingGroup);
        obj->forceActivationState(moving ? b->rb->getActivationState() : ISLAND_SLEEPING);
        s.object = std::move(obj);
    }

    void DetachObject(ShapeRec& s) {
        if (!s.object) return;
        world.removeCollisionObject(s.object.get());
        s.object.reset();
    }

    static bool IsBodySolid(const ShapeRec& s) { return s.body != kNone && !s.trigger; }

    // Puts an enabled shape into the world in its form: its own object, or part of its body.
    void Attach(ShapeRec& s) {
        if (!s.enabled) return;
        if (IsBodySolid(s))
            RebuildBody(*bodies[s.body]);
        else
            AttachObject(s);
        if (BodyRec* b = BodyOf(s)) RefreshTriggerFlag(*b);
    }

    void RefreshTriggerFlag(BodyRec& b) {
        b.hasTriggers = std::any_of(b.shapes.begin(), b.shapes.end(), [&](std::uint32_t slot) {
            return shapes[slot]->object != nullptr;
        });
    }

    void SyncTriggers(BodyRec& b) {
        if (!b.hasTriggers) return;
        const btTransform pose = PoseOf(b);
        const int state = b.rb->getActivationState();
        for (std::uint32_t slot : b.shapes) {
            ShapeRec& s = *shapes[slot];
            if (!s.object) continue;
            const btTransform t = pose * s.pose;
            s.object->setWorldTransform(t);
            s.object->setInterpolationWorldTransform(t);
            if (IsMoving(b)) s.object->forceActivationState(state);
            world.updateSingleAabb(s.object.get());
        }
    }

    // ----- bodies

    void ApplyGravity(BodyRec& b) {
        const bool pulled = b.useGravity && b.motion == MotionKind::Dynamic;
        b.rb->setGravity(pulled ? gravity : btVector3(0, 0, 0));
    }

    // Rebuilds the body's collision shape, mass properties and motion flags from its records
    // and puts it back in the world, keeping its pose and velocity.
    void RebuildBody(BodyRec& b) {
        btRigidBody& rb = *b.rb;
        const btTransform pose = PoseOf(b);
        const btTransform interpolationPose = rb.getInterpolationWorldTransform() * b.comInverse;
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
                masses.push_back(Volume(s.geometry));
                total += masses.back();
            }
            for (btScalar& m : masses)
                m = total > 1.0e-12f ? m / total : 1.0f / static_cast<float>(masses.size());
            compound->calculatePrincipalAxisTransform(masses.data(), com, inertia);
            const btTransform comInverse = com.inverse();
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                compound->updateChildTransform(i, comInverse * shapes[b.solids[i]]->pose, false);
            compound->recalculateLocalAabb();
            shape = compound.get();
        }
        rb.setCollisionShape(shape);
        b.compound = std::move(compound);
        b.com = com;
        b.comInverse = com.inverse();
        b.unitInertia = inertia;
        rb.setUserIndex(static_cast<int>(b.layerBits));

        const btTransform t = pose * com;
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(interpolationPose * com);
        ApplyMotion(b);

        const bool moving = IsMoving(b);
        const int group = moving ? kMovingGroup : kStaticGroup;
        int mask = moving ? (kStaticGroup | kMovingGroup) : kMovingGroup;
        if (b.solids.empty()) mask = 0;
        world.addRigidBody(&rb, group, mask);
        ApplyGravity(b);
        if (b.motion == MotionKind::Static)
            rb.forceActivationState(ISLAND_SLEEPING);
        else if (b.motion == MotionKind::Kinematic)
            rb.forceActivationState(DISABLE_DEACTIVATION);
        else
            rb.activate(true);
    }

    // Mass, flags and motion state for the body's motion kind; the body is out of the world.
    void ApplyMotion(BodyRec& b) {
        btRigidBody& rb = *b.rb;
        int flags = rb.getCollisionFlags() &
                    ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (b.solids.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (b.motion == MotionKind::Dynamic) {
            rb.setMotionState(nullptr);
            rb.setMassProps(b.mass, b.unitInertia * b.mass);
        } else {
            rb.setMassProps(0.0f, btVector3(0, 0, 0));
            if (b.motion == MotionKind::Kinematic) {
                flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
                b.motionState->setWorldTransform(rb.getWorldTransform());
                rb.setMotionState(b.motionState.get());
            } else {
                flags |= btCollisionObject::CF_STATIC_OBJECT;
                rb.setMotionState(nullptr);
            }
        }
        rb.setCollisionFlags(flags);
        rb.setLinearFactor(Factors(b.freezePosition));
        rb.setAngularFactor(Factors(b.freezeRotation));
        rb.updateInertiaTensor();
        if (b.motion != MotionKind::Dynamic) b.torque.setZero();
        if (b.motion == MotionKind::Static) {
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
            b.stepLinear = b.stepAngular = btVector3(0, 0, 0);
        }
    }

    void RefreshMoving() {
        if (!movingDirty) return;
        movingBodies.clear();
        for (auto& b : bodies)
            if (b->alive && IsMoving(*b)) movingBodies.push_back(b->slot);
        movingDirty = false;
    }

    void ClampSpin(BodyRec& b) {
        btRigidBody& rb = *b.rb;
        const btVector3 w = rb.getAngularVelocity();
        const float speed = w.length();
        if (speed > b.maxAngularVelocity && speed > 0.0f)
            rb.setAngularVelocity(w * (b.maxAngularVelocity / speed));
    }

    // ----- stepping

    static void PreTick(btDynamicsWorld* w, btScalar dt) {
        static_cast<Impl*>(w->getWorldUserInfo())->OnPreTick(dt);
    }
    static void PostTick(btDynamicsWorld* w, btScalar dt) {
        static_cast<Impl*>(w->getWorldUserInfo())->OnPostTick(dt);
    }

    static void BeforeIntegrate(void* impl) { static_cast<Impl*>(impl)->ClampAwakeSpins(); }

    void ClampAwakeSpins() {
        for (std::uint32_t slot : movingBodies) {
            BodyRec& b = *bodies[slot];
            if (b.motion == MotionKind::Dynamic && b.rb->isActive()) ClampSpin(b);
        }
    }

    void OnPreTick(btScalar dt) {
        for (std::uint32_t slot : movingBodies) {
            BodyRec& b = *bodies[slot];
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
    }

    void OnPostTick(btScalar) {
        for (std::uint32_t slot : movingBodies) {
            BodyRec& b = *bodies[slot];
            if (b.motion == MotionKind::Dynamic && b.rb->isActive()) {
                ClampSpin(b);
                moved.push_back(IdOf(b));
            }
            SyncTriggers(b);
        }
        ScanContacts();
    }

    bool IsDynamicObject(const btCollisionObject* obj) const {
        return (obj->getUserIndex2() & kBodyObject) && !obj->isStaticOrKinematicObject();
    }

    static std::uint64_t Key(std::uint32_t lo, std::uint32_t hi) {
        return (static_cast<std::uint64_t>(lo) << 32) | hi;
    }

    void AddTrigger(std::vector<ContactEvent>& out, ContactEventType type, const PairState& p) {
        if (p.loTrigger) out.push_back(ContactEvent{type, Side(p.lo), Side(p.hi)});
        if (p.hiTrigger) out.push_back(ContactEvent{type, Side(p.hi), Side(p.lo)});
    }

    void AddExit(std::vector<ContactEvent>& out, const PairState& p) {
        if (!p.touching) return;
        if (p.collision)
            out.push_back(ContactEvent{ContactEventType::CollisionExit, Side(p.lo), Side(p.hi)});
        else
            AddTrigger(out, ContactEventType::TriggerExit, p);
    }

    btVector3 PointVelocity(std::uint32_t slot, const btVector3& point) const {
        const BodyRec* b = BodyOf(*shapes[slot]);
        if (!b) return btVector3(0, 0, 0);
        return b->stepLinear + b->stepAngular.cross(point - b->stepCom);
    }

    btVector3 RelativeVelocity(const Touch& t, btVector3& point, btVector3& normal) const {
        const btManifoldPoint& pt = t.manifold->getContactPoint(t.point);
        point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
        normal = t.loIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
        return PointVelocity(t.lo, point) - PointVelocity(t.hi, point);
    }

    // Compares this step's contact pairs with the last step's and records the events.
    void ScanContacts() {
        touches.clear();
        const int count = dispatcher.getNumManifolds();
        for (int i = 0; i < count; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            if (points == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            const bool trigger = ((o0->getUserIndex2() | o1->getUserIndex2()) & kTriggerObject);
            if (!trigger && !IsDynamicObject(o0) && !IsDynamicObject(o1)) continue;
            // The broadphase drops pairs that moved apart only a few per step, and until it
            // does the pair's manifold may keep points from where the objects last met: a
            // pair whose bounds no longer meet is not touching, whatever its points say.
            const btBroadphaseProxy* p0 = o0->getBroadphaseHandle();
            const btBroadphaseProxy* p1 = o1->getBroadphaseHandle();
            if (p0 && p1 &&
                !TestAabbAgainstAabb2(p0->m_aabbMin, p0->m_aabbMax, p1->m_aabbMin, p1->m_aabbMax))
                continue;
            Touch* last = nullptr;
            for (int p = 0; p < points; ++p) {
                const btManifoldPoint& pt = m->getContactPoint(p);
                const float d = pt.getDistance();
                if (trigger && d > kTouchDistance) continue;
                const std::uint32_t a = Resolve(o0, pt.m_index0);
                const std::uint32_t b = Resolve(o1, pt.m_index1);
                if (a == kNone || b == kNone || a == b) continue;
                const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
                if (last && last->lo == lo && last->hi == hi) {
                    if (d < last->distance) {
                        last->distance = d;
                        last->point = p;
                    }
                    continue;
                }
                touches.push_back(Touch{Key(lo, hi), lo, hi, d, m, p, lo == a});
                last = &touches.back();
            }
        }
        std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
            return x.key != y.key ? x.key < y.key : x.distance < y.distance;
        });

        nextPairs.clear();
        enters.clear();
        stays.clear();
        std::size_t prev = 0;
        std::size_t t = 0;
        while (t < touches.size() || prev < pairs.size()) {
            if (prev < pairs.size() && pairs[prev].ended) {
                ++prev;
                continue;
            }
            if (t == touches.size() || (prev < pairs.size() && pairs[prev].key < touches[t].key)) {
                AddExit(events, pairs[prev++]);
                continue;
            }
            const Touch& touch = touches[t];
            while (t < touches.size() && touches[t].key == touch.key)
                ++t; // deepest comes first
            const ShapeRec& lo = *shapes[touch.lo];
            const ShapeRec& hi = *shapes[touch.hi];
            PairState state{touch.key,  touch.lo,  touch.hi, !lo.trigger && !hi.trigger,
                            lo.trigger, hi.trigger};
            const PairState* known =
                prev < pairs.size() && pairs[prev].key == touch.key ? &pairs[prev++] : nullptr;
            if (!state.collision) {
                state.touching = true;
                AddTrigger(known ? stays : enters,
                           known ? ContactEventType::TriggerStay : ContactEventType::TriggerEnter,
                           state);
                nextPairs.push_back(state);
                continue;
            }
            const bool wasTouching = known && known->touching;
            state.touching = touch.distance <= (wasTouching ? kStayDistance : kTouchDistance);
            btVector3 point, normal;
            state.approach = RelativeVelocity(touch, point, normal);
            if (state.touching && !wasTouching) {
                ContactEvent e{ContactEventType::CollisionEnter, Side(touch.lo), Side(touch.hi)};
                const bool slowed = known && known->approach.length2() > state.approach.length2();
                e.point = ToGlm(point);
                e.normal = ToGlm(normal);
                e.relativeVelocity = ToGlm(slowed ? known->approach : state.approach);
                enters.push_back(e);
            } else if (wasTouching && !state.touching) {
                AddExit(events, *known);
            }
            nextPairs.push_back(state);
        }
        pairs.swap(nextPairs);
        pairsByShapeValid = false;
        events.insert(events.end(), enters.begin(), enters.end());
        events.insert(events.end(), stays.begin(), stays.end());
    }

    // Ends every pair the shape takes part in; their exits go out with the next step.
    void Purge(std::uint32_t slot) {
        if (pairs.empty()) return;
        if (!pairsByShapeValid) {
            pairsByShape.clear();
            for (std::uint32_t i = 0; i < pairs.size(); ++i) {
                if (pairs[i].ended) continue;
                pairsByShape.emplace_back(pairs[i].lo, i);
                pairsByShape.emplace_back(pairs[i].hi, i);
            }
            std::sort(pairsByShape.begin(), pairsByShape.end());
            pairsByShapeValid = true;
        }
        auto from = std::lower_bound(pairsByShape.begin(), pairsByShape.end(),
                                     std::make_pair(slot, std::uint32_t{0}));
        for (auto it = from; it != pairsByShape.end() && it->first == slot; ++it) {
            PairState& p = pairs[it->second];
            if (p.ended) continue;
            AddExit(pending, p);
            p.ended = true;
        }
    }

    // ----- queries

    // Closest hit along a ray: the broadphase yields the candidate objects and each shape is
    // intersected exactly in its own frame. Rays starting inside a shape pass out of it.
    struct RayQuery : btBroadphaseRayCallback {
        RayQuery(const Impl& impl, const btVector3& origin, const btVector3& direction,
                 float length, std::uint32_t layerMask, bool withTriggers)
            : owner(impl), from(origin), dir(direction), best(length), mask(layerMask),
              hitTriggers(withTriggers) {
            for (int i = 0; i < 3; ++i) {
                m_rayDirectionInverse[i] = dir[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / dir[i];
                m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
            }
            m_lambda_max = length;
        }

        bool process(const btBroadphaseProxy* proxy) override {
            const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if ((static_cast<std::uint32_t>(obj->getUserIndex()) & mask) == 0) return true;
            if (!hitTriggers && (obj->getUserIndex2() & kTriggerObject)) return true;
            if (obj->getUserIndex2() & kBodyObject) {
                const auto* b = static_cast<const BodyRec*>(obj->getUserPointer());
                if (b->compound) {
                    for (int i = 0; i < b->compound->getNumChildShapes(); ++i) {
                        const std::uint32_t slot = b->solids[static_cast<std::size_t>(i)];
                        if (mask & (1u << owner.shapes[slot]->layer))
                            Test(*b->compound->getChildShape(i),
                                 obj->getWorldTransform() * b->compound->getChildTransform(i),
                                 slot);
                    }
                    return true;
                }
            }
            const std::uint32_t slot = owner.Resolve(obj, -1);
            if (slot != kNone) Test(*obj->getCollisionShape(), obj->getWorldTransform(), slot);
            return true;
        }

        void Test(const btCollisionShape& shape, const btTransform& t, std::uint32_t slot) {
            const btVector3 o = t.invXform(from);
            const btVector3 d = dir * t.getBasis();
            float hit = 0.0f;
            btVector3 n;
            bool found = false;
            switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                found = RayBox(
                    o, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), hit, n);
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                found =
                    RaySphere(o, d, static_cast<const btSphereShape&>(shape).getRadius(), hit, n);
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto& capsule = static_cast<const btCapsuleShape&>(shape);
                found = RayCapsule(o, d, capsule.getUpAxis(), capsule.getHalfHeight(),
                                   capsule.getRadius(), hit, n);
                break;
            }
            default:
                break;
            }
            if (found && hit <= best) {
                best = hit;
                hitShape = slot;
                normal = t.getBasis() * n;
            }
        }

        static bool RaySphere(const btVector3& o, const btVector3& d, float r, float& t,
                              btVector3& n) {
            const float b = o.dot(d);
            const float c = o.length2() - r * r;
            if (c <= 0.0f || b > 0.0f) return false; // inside, or moving away
            const float disc = b * b - c;
            if (disc < 0.0f) return false;
            t = -b - std::sqrt(disc);
            n = r > 0.0f ? (o + d * t) / r : -d;
            return true;
        }

        static bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, float& t,
                           btVector3& n) {
            float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
            int axis = -1;
            for (int i = 0; i < 3; ++i) {
                if (std::abs(d[i]) < 1.0e-12f) {
                    if (std::abs(o[i]) > h[i]) return false;
                    continue;
                }
                const float inv = 1.0f / d[i];
                float t1 = (-h[i] - o[i]) * inv, t2 = (h[i] - o[i]) * inv;
                if (t1 > t2) std::swap(t1, t2);
                if (t1 > enter) {
                    enter = t1;
                    axis = i;
                }
                leave = std::min(leave, t2);
            }
            if (axis < 0 || enter > leave || enter < 0.0f) return false; // miss, or inside
            t = enter;
            n = btVector3(0, 0, 0);
            n[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
            return true;
        }

        // The capsule is the union of a cylinder along `axis` and two end balls; from outside,
        // the first entry into the union is the first entry into any of them.
        static bool RayCapsule(const btVector3& o, const btVector3& d, int axis, float half,
                               float r, float& t, btVector3& n) {
            btVector3 onAxis(0, 0, 0);
            onAxis[axis] = std::clamp(o[axis], -half, half);
            if ((o - onAxis).length2() <= r * r) return false; // inside
            bool found = false;
            btVector3 op = o, dp = d;
            op[axis] = 0.0f;
            dp[axis] = 0.0f;
            const float a = dp.length2();
            if (a > 1.0e-12f) {
                const float b = op.dot(dp);
                const float c = op.length2() - r * r;
                const float disc = b * b - a * c;
                if (disc >= 0.0f) {
                    const float tc = (-b - std::sqrt(disc)) / a;
                    const float along = o[axis] + d[axis] * tc;
                    if (tc >= 0.0f && std::abs(along) <= half) {
                        t = tc;
                        n = (op + dp * tc) / r;
                        found = true;
                    }
                }
            }
            for (const float end : {-half, half}) {
                btVector3 centre(0, 0, 0);
                centre[axis] = end;
                float ts;
                btVector3 ns;
                if (RaySphere(o - centre, d, r, ts, ns) && (!found || ts < t)) {
                    t = ts;
                    n = ns;
                    found = true;
                }
            }
            return found;
        }

        const Impl& owner;
        btVector3 from, dir;
        float best;
        std::uint32_t mask;
        bool hitTriggers;
        std::uint32_t hitShape = kNone;
        btVector3 normal{0, 0, 0};
    };

    struct OverlapCallback : btCollisionWorld::ContactResultCallback {
        OverlapCallback(const Impl& impl, const btCollisionObject& query, std::uint32_t layerMask,
                        bool withTriggers)
            : owner(impl), probe(query), mask(layerMask), hitTriggers(withTriggers) {}

        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (obj == &probe) return false;
            if ((static_cast<std::uint32_t>(obj->getUserIndex()) & mask) == 0) return false;
            return hitTriggers || (obj->getUserIndex2() & kTriggerObject) == 0;
        }

        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                                 int index0, const btCollisionObjectWrapper* w1, int,
                                 int index1) override {
            if (cp.getDistance() > kTouchDistance) return 0;
            const bool probeFirst = w0->getCollisionObject() == &probe;
            const btCollisionObject* other =
                probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
            const std::uint32_t slot = owner.Resolve(other, probeFirst ? index1 : index0);
            if (slot != kNone && (mask & (1u << owner.shapes[slot]->layer)) != 0)
                found.push_back(owner.IdOf(*owner.shapes[slot]));
            return 0;
        }

        const Impl& owner;
        const btCollisionObject& probe;
        std::uint32_t mask;
        bool hitTriggers;
        std::vector<ShapeId> found;
    };
};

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
    if (!(dt > 0.0) || !std::isfinite(dt))
        return w.Fail("Step: time step " + std::to_string(dt) + " is not a positive number");
    w.events.clear();
    w.events.swap(w.pending);
    w.moved.clear();
    w.RefreshMoving();
    w.stepDt = static_cast<float>(dt);
    w.world.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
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

// ----- bodies

BodyId PhysicsWorld::CreateBody(const BodyDesc& desc) {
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

    std::uint32_t slot;
    if (!w.freeBodies.empty()) {
        slot = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.bodies.size());
        w.bodies.push_back(std::make_unique<Impl::BodyRec>());
        w.bodies.back()->slot = slot;
    }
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
    b.placeholder = std::make_unique<btSphereShape>(0.01f);
    const btTransform t = ToBt(desc.pose);
    b.motionState = std::make_unique<btDefaultMotionState>(t);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, b.placeholder.get());
    info.m_startWorldTransform = t;
    info.m_linearSleepingThreshold = kSleepLinear;
    info.m_angularSleepingThreshold = kSleepAngular;
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setFlags(BT_DISABLE_WORLD_GRAVITY);
    b.rb->setUserPointer(&b);
    b.rb->setUserIndex2(kBodyObject);
    b.rb->setUserIndex3(static_cast<int>(slot));
    w.RebuildBody(b);
    w.movingDirty = true;
    return w.IdOf(b);
}

bool PhysicsWorld::DestroyBody(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("DestroyBody: body " + Describe(id.index) + " is not a live body");
    for (std::uint32_t slot : b->shapes) {
        Impl::ShapeRec& s = *w.shapes[slot];
        w.Purge(slot);
        w.DetachObject(s);
    }
    w.world.removeRigidBody(b->rb.get());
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
    ++b->generation;
    w.freeBodies.push_back(id.index);
    w.movingDirty = true;
    return true;
}

bool PhysicsWorld::IsValid(BodyId id) const {
    return m_impl->Body(id) != nullptr;
}

Pose PhysicsWorld::GetPose(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? ToPose(m_impl->PoseOf(*b)) : Pose{};
}

namespace {
const char* kDeadBody = " is not a live body";
const char* kBadPose = ": pose is not finite or has a zero rotation";
} // namespace

bool PhysicsWorld::SetBodyPose(BodyId id, const Pose& pose) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetBodyPose: body " + Describe(id.index) + kDeadBody);
    if (!ValidPose(pose)) return w.Fail(std::string("SetBodyPose") + kBadPose);
    const btTransform t = ToBt(pose) * b->com;
    btRigidBody& rb = *b->rb;
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
    if (b->motion == MotionKind::Kinematic) b->motionState->setWorldTransform(t);
    if (b->motion == MotionKind::Dynamic) rb.activate(true);
    rb.updateInertiaTensor();
    w.world.updateSingleAabb(&rb);
    w.SyncTriggers(*b);
    return true;
}

bool PhysicsWorld::MoveKinematic(BodyId id, const Pose& pose) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("MoveKinematic: body " + Describe(id.index) + kDeadBody);
    if (!ValidPose(pose)) return w.Fail(std::string("MoveKinematic") + kBadPose);
    if (b->motion != MotionKind::Kinematic) return SetBodyPose(id, pose);
    const btTransform t = ToBt(pose) * b->com;
    b->motionState->setWorldTransform(t);
    b->rb->setWorldTransform(t);
    w.world.updateSingleAabb(b->rb.get());
    w.SyncTriggers(*b);
    return true;
}

bool PhysicsWorld::SetMotionKind(BodyId id, MotionKind motion) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetMotionKind: body " + Describe(id.index) + kDeadBody);
    if (b->motion == motion) return true;
    const bool groupChanges = Impl::IsMoving(*b) != (motion != MotionKind::Static);
    b->motion = motion;
    w.RebuildBody(*b);
    if (groupChanges) {
        for (std::uint32_t slot : b->shapes) {
            Impl::ShapeRec& s = *w.shapes[slot];
            if (!s.object) continue;
            w.DetachObject(s);
            w.AttachObject(s);
        }
    }
    w.movingDirty = true;
    return true;
}

MotionKind PhysicsWorld::GetMotionKind(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? b->motion : MotionKind::Static;
}

bool PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
    return SetMotionKind(id, kinematic ? MotionKind::Kinematic : MotionKind::Dynamic);
}

bool PhysicsWorld::IsKinematic(BodyId id) const {
    return GetMotionKind(id) == MotionKind::Kinematic && IsValid(id);
}

bool PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetUseGravity: body " + Describe(id.index) + kDeadBody);
    b->useGravity = useGravity;
    w.ApplyGravity(*b);
    if (b->motion == MotionKind::Dynamic) b->rb->activate(true);
    return true;
}

bool PhysicsWorld::SetMass(BodyId id, float mass) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetMass: body " + Describe(id.index) + kDeadBody);
    if (!Finite(mass) || mass <= 0.0f) return w.Fail("SetMass: mass must be a positive number");
    b->mass = mass;
    if (b->motion == MotionKind::Dynamic) {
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
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetDrag: body " + Describe(id.index) + kDeadBody);
    if (!Finite(drag) || drag < 0.0f) return w.Fail("SetDrag: drag must be zero or positive");
    b->drag = drag;
    return true;
}

bool PhysicsWorld::SetAngularDrag(BodyId id, float angularDrag) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetAngularDrag: body " + Describe(id.index) + kDeadBody);
    if (!Finite(angularDrag) || angularDrag < 0.0f)
        return w.Fail("SetAngularDrag: angular drag must be zero or positive");
    b->angularDrag = angularDrag;
    return true;
}

bool PhysicsWorld::SetMaxAngularVelocity(BodyId id, float maxAngularVelocity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetMaxAngularVelocity: body " + Describe(id.index) + kDeadBody);
    if (!Finite(maxAngularVelocity) || maxAngularVelocity < 0.0f)
        return w.Fail("SetMaxAngularVelocity: the limit must be zero or positive");
    b->maxAngularVelocity = maxAngularVelocity;
    if (b->motion == MotionKind::Dynamic) w.ClampSpin(*b);
    return true;
}

bool PhysicsWorld::SetConstraints(BodyId id, glm::bvec3 freezePosition, glm::bvec3 freezeRotation) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetConstraints: body " + Describe(id.index) + kDeadBody);
    b->freezePosition = freezePosition;
    b->freezeRotation = freezeRotation;
    btRigidBody& rb = *b->rb;
    rb.setLinearFactor(Factors(freezePosition));
    rb.setAngularFactor(Factors(freezeRotation));
    if (b->motion == MotionKind::Dynamic) {
        rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
        rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
        rb.activate(true);
    }
    return true;
}

glm::vec3 PhysicsWorld::GetLinearVelocity(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? ToGlm(b->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

bool PhysicsWorld::SetLinearVelocity(BodyId id, glm::vec3 velocity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetLinearVelocity: body " + Describe(id.index) + kDeadBody);
    if (!Finite(velocity)) return w.Fail("SetLinearVelocity: velocity is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    b->rb->setLinearVelocity(ToBt(velocity) * b->rb->getLinearFactor());
    b->rb->activate(true);
    return true;
}

glm::vec3 PhysicsWorld::GetAngularVelocity(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? ToGlm(b->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

bool PhysicsWorld::SetAngularVelocity(BodyId id, glm::vec3 velocity) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("SetAngularVelocity: body " + Describe(id.index) + kDeadBody);
    if (!Finite(velocity)) return w.Fail("SetAngularVelocity: velocity is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    b->rb->setAngularVelocity(ToBt(velocity) * b->rb->getAngularFactor());
    w.ClampSpin(*b);
    b->rb->activate(true);
    return true;
}

bool PhysicsWorld::WakeUp(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("WakeUp: body " + Describe(id.index) + kDeadBody);
    if (b->motion == MotionKind::Dynamic) b->rb->activate(true);
    return true;
}

bool PhysicsWorld::IsSleeping(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b && b->motion == MotionKind::Dynamic && !b->rb->isActive();
}

bool PhysicsWorld::ResetMotion(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("ResetMotion: body " + Describe(id.index) + kDeadBody);
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
    b->rb->clearForces();
    b->torque.setZero();
    return true;
}

std::uint64_t PhysicsWorld::BodyUserData(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    return b ? b->userData : 0;
}

// ----- forces

namespace {

// World inertia tensor times v; axes of infinite inertia contribute nothing.
btVector3 InertiaTimes(const btRigidBody& rb, const btVector3& v) {
    const btMatrix3x3& r = rb.getWorldTransform().getBasis();
    const btVector3 inv = rb.getInvInertiaDiagLocal();
    const btVector3 local = v * r;
    const btVector3 scaled(inv.x() > 0 ? local.x() / inv.x() : 0,
                           inv.y() > 0 ? local.y() / inv.y() : 0,
                           inv.z() > 0 ? local.z() / inv.z() : 0);
    return r * scaled;
}

} // namespace

bool PhysicsWorld::AddForce(BodyId id, glm::vec3 force, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("AddForce: body " + Describe(id.index) + kDeadBody);
    if (!Finite(force)) return w.Fail("AddForce: force is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    btRigidBody& rb = *b->rb;
    const btVector3 f = ToBt(force);
    switch (mode) {
    case ForceMode::Force:
        rb.applyCentralForce(f);
        break;
    case ForceMode::Acceleration:
        rb.applyCentralForce(f * b->mass);
        break;
    case ForceMode::Impulse:
        rb.applyCentralImpulse(f);
        break;
    case ForceMode::VelocityChange:
        rb.applyCentralImpulse(f * b->mass);
        break;
    }
    rb.activate(true);
    return true;
}

bool PhysicsWorld::AddRelativeForce(BodyId id, glm::vec3 force, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("AddRelativeForce: body " + Describe(id.index) + kDeadBody);
    if (!Finite(force)) return w.Fail("AddRelativeForce: force is not finite");
    return AddForce(id, ToGlm(w.PoseOf(*b).getBasis() * ToBt(force)), mode);
}

bool PhysicsWorld::AddForceAtPosition(BodyId id, glm::vec3 force, glm::vec3 worldPoint,
                                      ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("AddForceAtPosition: body " + Describe(id.index) + kDeadBody);
    if (!Finite(force) || !Finite(worldPoint))
        return w.Fail("AddForceAtPosition: force or point is not finite");
    if (b->motion != MotionKind::Dynamic) return true;
    btRigidBody& rb = *b->rb;
    const btVector3 f = ToBt(force);
    const btVector3 rel = ToBt(worldPoint) - rb.getCenterOfMassPosition();
    // The turning part goes the way of a torque, so its spin respects the body's limit.
    switch (mode) {
    case ForceMode::Force:
        rb.applyCentralForce(f);
        b->torque += rel.cross(f * rb.getLinearFactor());
        break;
    case ForceMode::Acceleration:
        rb.applyCentralForce(f * b->mass);
        b->torque += rel.cross(f * b->mass * rb.getLinearFactor());
        break;
    case ForceMode::Impulse:
        rb.applyImpulse(f, rel);
        w.ClampSpin(*b);
        break;
    case ForceMode::VelocityChange:
        rb.applyImpulse(f * b->mass, rel);
        w.ClampSpin(*b);
        break;
    }
    rb.activate(true);
    return true;
}

bool PhysicsWorld::AddTorque(BodyId id, glm::vec3 torque, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("AddTorque: body " + Describe(id.index) + kDeadBody);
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
        b->torque += InertiaTimes(rb, t);
        break;
    case ForceMode::Impulse:
        rb.applyTorqueImpulse(t);
        w.ClampSpin(*b);
        break;
    case ForceMode::VelocityChange:
        rb.applyTorqueImpulse(InertiaTimes(rb, t));
        w.ClampSpin(*b);
        break;
    }
    rb.activate(true);
    return true;
}

bool PhysicsWorld::AddRelativeTorque(BodyId id, glm::vec3 torque, ForceMode mode) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("AddRelativeTorque: body " + Describe(id.index) + kDeadBody);
    if (!Finite(torque)) return w.Fail("AddRelativeTorque: torque is not finite");
    return AddTorque(id, ToGlm(w.PoseOf(*b).getBasis() * ToBt(torque)), mode);
}

float PhysicsWorld::AddTorqueWithin(BodyId id, glm::vec3 torque, ForceMode mode, float maxGain) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = w.Body(id);
    if (!b) return w.Fail("AddTorqueWithin: body " + Describe(id.index) + kDeadBody);
    if (!Finite(torque) || !Finite(maxGain))
        return w.Fail("AddTorqueWithin: torque or energy is not finite");
    if (b->motion != MotionKind::Dynamic) return 0.0f;
    const btRigidBody& rb = *b->rb;
    // The spin the torque gives, on top of the spin the body will have before it.
    auto spinOf = [&](const btVector3& t, ForceMode m) {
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
    const btVector3 before = rb.getAngularVelocity() + spinOf(b->torque, ForceMode::Force);
    const btVector3 spin = spinOf(ToBt(torque), mode);
    // The gain at a share s of the torque is s * linear + s^2 * square.
    const float linear = before.dot(InertiaTimes(rb, spin));
    const float square = 0.5f * spin.dot(InertiaTimes(rb, spin));
    float share = 1.0f;
    if (linear + square > maxGain) {
        const float budget = std::max(0.0f, maxGain);
        share = square > 0.0f ? (std::sqrt(linear * linear + 4.0f * square * budget) - linear) /
                                    (2.0f * square)
                              : 0.0f;
        share = std::clamp(share, 0.0f, 1.0f);
    }
    if (share > 0.0f) AddTorque(id, torque * share, mode);
    return std::max(0.0f, share * linear + share * share * square);
}

float PhysicsWorld::EnergyLostInStep(BodyId id) const {
    const Impl::BodyRec* b = m_impl->Body(id);
    if (!b || b->motion != MotionKind::Dynamic) return 0.0f;
    const btRigidBody& rb = *b->rb;
    auto energy = [&](const btVector3& v, const btVector3& w) {
        return 0.5f * b->mass * v.length2() + 0.5f * w.dot(InertiaTimes(rb, w));
    };
    const float lost = energy(b->stepLinear, b->stepAngular) -
                       energy(rb.getLinearVelocity(), rb.getAngularVelocity());
    return std::max(0.0f, lost);
}

// ----- shapes

namespace {
const char* kDeadShape = " is not a live shape";
} // namespace

ShapeId PhysicsWorld::AddShape(BodyId bodyId, const ShapeDesc& desc) {
    Impl& w = *m_impl;
    Impl::BodyRec* b = nullptr;
    if (bodyId.IsSet()) {
        b = w.Body(bodyId);
        if (!b) {
            w.Fail("AddShape: body " + Describe(bodyId.index) + kDeadBody);
            return NoShape;
        }
    }
    if (const char* problem = GeometryProblem(desc.geometry)) {
        w.Fail(std::string("AddShape: ") + problem);
        return NoShape;
    }
    if (!ValidPose(desc.pose)) {
        w.Fail(std::string("AddShape") + kBadPose);
        return NoShape;
    }
    if (desc.layer > 31) {
        w.Fail("AddShape: layer " + std::to_string(desc.layer) + " is not in 0..31");
        return NoShape;
    }
    std::uint32_t slot;
    if (!w.freeShapes.empty()) {
        slot = w.freeShapes.back();
        w.freeShapes.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(w.shapes.size());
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
    if (b) b->shapes.push_back(slot);
    w.Attach(s);
    return w.IdOf(s);
}

bool PhysicsWorld::RemoveShape(ShapeId id) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("RemoveShape: shape " + Describe(id.index) + kDeadShape);
    w.Purge(s->slot);
    w.DetachObject(*s);
    if (Impl::BodyRec* b = w.BodyOf(*s)) {
        b->shapes.erase(std::find(b->shapes.begin(), b->shapes.end(), s->slot));
        if (Impl::IsBodySolid(*s) && s->enabled) w.RebuildBody(*b);
        w.RefreshTriggerFlag(*b);
    }
    s->shape.reset();
    s->alive = false;
    ++s->generation;
    w.freeShapes.push_back(s->slot);
    return true;
}

bool PhysicsWorld::IsValid(ShapeId id) const {
    return m_impl->Shape(id) != nullptr;
}

bool PhysicsWorld::SetShapeEnabled(ShapeId id, bool enabled) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("SetShapeEnabled: shape " + Describe(id.index) + kDeadShape);
    if (s->enabled == enabled) return true;
    if (!enabled) {
        w.Purge(s->slot);
        w.DetachObject(*s);
        s->enabled = false;
        if (Impl::IsBodySolid(*s)) w.RebuildBody(*w.bodies[s->body]);
        if (Impl::BodyRec* b = w.BodyOf(*s)) w.RefreshTriggerFlag(*b);
    } else {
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
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("SetShapeLocalPose: shape " + Describe(id.index) + kDeadShape);
    if (!ValidPose(localPose)) return w.Fail(std::string("SetShapeLocalPose") + kBadPose);
    Impl::BodyRec* b = w.BodyOf(*s);
    if (!b) return w.Fail("SetShapeLocalPose: shape " + Describe(id.index) + " has no body");
    s->pose = ToBt(localPose);
    if (s->object)
        w.SyncTriggers(*b);
    else if (s->enabled)
        w.RebuildBody(*b);
    return true;
}

bool PhysicsWorld::SetStaticShapePose(ShapeId id, const Pose& worldPose) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("SetStaticShapePose: shape " + Describe(id.index) + kDeadShape);
    if (!ValidPose(worldPose)) return w.Fail(std::string("SetStaticShapePose") + kBadPose);
    if (s->body != kNone)
        return w.Fail("SetStaticShapePose: shape " + Describe(id.index) +
                      " belongs to a body; move the body or set its local pose");
    s->pose = ToBt(worldPose);
    if (s->object) {
        s->object->setWorldTransform(s->pose);
        s->object->setInterpolationWorldTransform(s->pose);
        w.world.updateSingleAabb(s->object.get());
    }
    return true;
}

Pose PhysicsWorld::ShapeWorldPose(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s ? ToPose(m_impl->ShapeWorld(*s)) : Pose{};
}

bool PhysicsWorld::SetShapeLayer(ShapeId id, std::uint32_t layer) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("SetShapeLayer: shape " + Describe(id.index) + kDeadShape);
    if (layer > 31)
        return w.Fail("SetShapeLayer: layer " + std::to_string(layer) + " is not in 0..31");
    s->layer = layer;
    if (s->object) s->object->setUserIndex(static_cast<int>(1u << layer));
    if (Impl::BodyRec* b = w.BodyOf(*s)) {
        b->layerBits = 0;
        for (std::uint32_t slot : b->solids)
            b->layerBits |= 1u << w.shapes[slot]->layer;
        b->rb->setUserIndex(static_cast<int>(b->layerBits));
    }
    return true;
}

std::uint32_t PhysicsWorld::ShapeLayer(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s ? s->layer : 0;
}

bool PhysicsWorld::SetShapeTrigger(ShapeId id, bool trigger) {
    Impl& w = *m_impl;
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("SetShapeTrigger: shape " + Describe(id.index) + kDeadShape);
    if (s->trigger == trigger) return true;
    w.Purge(s->slot);
    w.DetachObject(*s);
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
    Impl::ShapeRec* s = w.Shape(id);
    if (!s) return w.Fail("SetShapeGeometry: shape " + Describe(id.index) + kDeadShape);
    if (const char* problem = GeometryProblem(geometry))
        return w.Fail(std::string("SetShapeGeometry: ") + problem);
    // The old shape stays alive until nothing in the world refers to it.
    std::unique_ptr<btCollisionShape> old = std::move(s->shape);
    s->geometry = geometry;
    s->shape = MakeShape(geometry);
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
    const Impl::BodyRec* b = s ? m_impl->BodyOf(*s) : nullptr;
    return b ? m_impl->IdOf(*b) : NoBody;
}

std::uint64_t PhysicsWorld::ShapeUserData(ShapeId id) const {
    const Impl::ShapeRec* s = m_impl->Shape(id);
    return s ? s->userData : 0;
}

// ----- queries

std::optional<RayHit> PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, std::uint32_t layerMask,
                                            bool hitTriggers) const {
    Impl& w = *m_impl;
    if (layerMask == 0 || !Finite(origin) || !Finite(direction) || !(maxDistance > 0.0f))
        return std::nullopt;
    const float length = glm::length(direction);
    if (!(length > 1.0e-12f)) return std::nullopt;
    const glm::vec3 dir = direction / length;
    const float reach = std::min(maxDistance, kMaxRayLength);
    const btVector3 from = ToBt(origin);
    Impl::RayQuery query(w, from, ToBt(dir), reach, layerMask, hitTriggers);
    w.broadphase.rayTest(from, ToBt(origin + dir * reach), query);
    if (query.hitShape == kNone) return std::nullopt;
    const Impl::ShapeRec& s = *w.shapes[query.hitShape];
    RayHit hit;
    hit.shape = w.IdOf(s);
    if (const Impl::BodyRec* b = w.BodyOf(s)) hit.body = w.IdOf(*b);
    hit.distance = query.best;
    hit.point = origin + dir * hit.distance;
    hit.normal = ToGlm(query.normal.safeNormalize());
    return hit;
}

std::vector<ShapeId> PhysicsWorld::OverlapSphere(glm::vec3 center, float radius,
                                                 std::uint32_t layerMask, bool hitTriggers) const {
    Impl& w = *m_impl;
    if (layerMask == 0 || !Finite(center) || !Finite(radius) || radius < 0.0f) return {};
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Impl::OverlapCallback cb(w, probe, layerMask, hitTriggers);
    w.world.contactTest(&probe, cb);
    std::sort(cb.found.begin(), cb.found.end());
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    return cb.found;
}

} // namespace gloam
