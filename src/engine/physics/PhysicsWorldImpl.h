// The physics world's records: every body and shape with stepping and contact tracking,
// shared by the physics world's sources. Only src/engine/physics includes it.
#pragma once
#include "engine/physics/PhysicsBullet.h"

namespace gloam {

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
        std::uint64_t listedStep = 0; // the step whose list of bodies to visit holds it
        bool waiting = false;         // built, waiting in `toAdd` to enter the world
        int group = 0, mask = 0;      // its broadphase filter when it enters
    };

    struct ShapeRec {
        std::uint32_t slot = 0;
        std::uint32_t generation = 1;
        bool alive = false;
        std::uint32_t body = physics_detail::kNone;
        ShapeGeometry geometry;
        btTransform pose = btTransform::getIdentity(); // local to the body, or world
        bool trigger = false;
        bool enabled = true;
        std::uint32_t layer = 0;
        std::uint64_t userData = 0;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object; // own object: static colliders, triggers
        std::vector<std::uint32_t> resting;        // its pairs in `resting`, by index
        std::uint64_t listedStep = 0;              // the step whose list of shapes holds it
        bool waiting = false;                      // its object waits in `toAdd`
        int group = 0, mask = 0;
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

    // A solid pair whose objects both slept through a step: Bullet leaves its manifold as it
    // was, so it is carried over unscanned, with its places in its two shapes' lists.
    struct RestingPair {
        PairState state;
        std::uint32_t loAt = 0, hiAt = 0;
    };

    struct Touch {
        std::uint64_t key = 0;
        std::uint32_t lo = 0, hi = 0;
        float distance = 0.0f;
        const btPersistentManifold* manifold = nullptr;
        int point = 0;
        bool loIsBody0 = true;
    };

    physics_detail::PairFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    physics_detail::PairCache pairCache;
    btDbvtBroadphase broadphase{&pairCache};
    btSequentialImpulseConstraintSolver solver;
    physics_detail::DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<std::unique_ptr<ShapeRec>> shapes;
    std::vector<std::uint32_t> freeBodies, freeShapes;
    // A step visits the bodies awake after the last one and those changed since; it scans the
    // manifolds of the objects it saw awake or changed ("live": physics_detail::kLiveObject in user
    // index 2).
    std::uint64_t stepCount = 0;
    std::vector<std::uint32_t> awake;         // moving bodies awake after the last step
    std::vector<std::uint32_t> touched;       // bodies changed since the last step
    std::vector<std::uint32_t> touchedShapes; // shapes of their own (no body) changed since
    std::vector<std::uint32_t> stepBodies;    // the bodies this step visits
    std::vector<std::uint32_t> fellAsleep;    // visited bodies asleep after the step
    std::vector<btCollisionObject*> liveObjects;
    std::vector<RestingPair> resting; // solid pairs of sleeping objects, carried over
    std::vector<PairState> taken;     // resting pairs taken back by a live object this step

    // Bodies and shape objects enter Bullet's world together, before the next step or query:
    // a body is rebuilt several times while a scene is set up, and Bullet's tree of bounds
    // grows lopsided when neighbours enter one after another. Entries are body slots, and
    // shape slots with kShapeEntry set.
    static constexpr std::uint32_t kShapeEntry = 0x80000000u;
    std::vector<std::uint32_t> toAdd;
    std::vector<physics_detail::DynamicsWorld::Entry> batch;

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

    // The live body or shape an id names; for any other id, null, with the refusal of `call`
    // recorded for LastError ("<call>: body 7 is not a live body").
    BodyRec* LiveBody(BodyId id, const char* call);
    ShapeRec* LiveShape(ShapeId id, const char* call);

    BodyRec* BodyOf(const ShapeRec& s) const {
        return s.body == physics_detail::kNone ? nullptr : bodies[s.body].get();
    }

    BodyId IdOf(const BodyRec& b) const { return BodyId{b.slot, b.generation}; }
    ShapeId IdOf(const ShapeRec& s) const { return ShapeId{s.slot, s.generation}; }

    // The shape behind a collision object and a compound child index (-1 when not compound).
    std::uint32_t Resolve(const btCollisionObject* obj, int child) const {
        if (obj->getUserIndex2() & physics_detail::kBodyObject) {
            const auto* b = static_cast<const BodyRec*>(obj->getUserPointer());
            if (b->solids.size() == 1) return b->solids[0];
            if (child >= 0 && static_cast<std::size_t>(child) < b->solids.size())
                return b->solids[static_cast<std::size_t>(child)];
            return physics_detail::kNone;
        }
        return static_cast<const ShapeRec*>(obj->getUserPointer())->slot;
    }

    static bool IsMoving(const BodyRec& b) { return b.motion != MotionKind::Static; }

    btTransform PoseOf(const BodyRec& b) const { return b.rb->getWorldTransform() * b.comInverse; }

    btTransform ShapeWorld(const ShapeRec& s) const {
        const BodyRec* b = BodyOf(s);
        return b ? PoseOf(*b) * s.pose : s.pose;
    }

    ContactSide Side(std::uint32_t slot) const;

    // ----- shape objects (static colliders and triggers)

    void AttachObject(ShapeRec& s);

    void DetachObject(ShapeRec& s);

    // Bullet's bounds of an object in the world follow its pose; one waiting to enter takes
    // them when it does.
    void UpdateBounds(btCollisionObject* obj) {
        if (obj->getBroadphaseHandle()) world.updateSingleAabb(obj);
    }

    // Puts the waiting bodies and objects into Bullet's world, in one batch.
    void AddWaiting();

    static bool IsBodySolid(const ShapeRec& s) {
        return s.body != physics_detail::kNone && !s.trigger;
    }

    // Puts an enabled shape into the world in its form: its own object, or part of its body.
    void Attach(ShapeRec& s);

    void RefreshTriggerFlag(BodyRec& b);

    void SyncTriggers(BodyRec& b);

    // ----- bodies

    void ApplyGravity(BodyRec& b);

    // Rebuilds the body's collision shape, mass properties and motion flags from its records
    // and puts it back in the world, keeping its pose and velocity.
    void RebuildBody(BodyRec& b);

    // Mass, flags and motion state for the body's motion kind; the body is out of the world.
    void ApplyMotion(BodyRec& b);

    // ----- what a step visits

    // The body takes part in the next step's visit and its objects' pairs are scanned then.
    void MarkChanged(BodyRec& b) {
        if (b.listedStep == stepCount + 1) return;
        b.listedStep = stepCount + 1;
        touched.push_back(b.slot);
    }
    void MarkChanged(ShapeRec& s) {
        if (s.listedStep == stepCount + 1) return;
        s.listedStep = stepCount + 1;
        touchedShapes.push_back(s.slot);
    }

    void Wake(BodyRec& b) {
        b.rb->activate(true);
        MarkChanged(b);
    }

    static bool IsLive(const btCollisionObject* obj) {
        return (obj->getUserIndex2() & physics_detail::kLiveObject) != 0;
    }

    void SetLive(btCollisionObject* obj) {
        if (IsLive(obj)) return;
        obj->setUserIndex2(obj->getUserIndex2() | physics_detail::kLiveObject);
        liveObjects.push_back(obj);
    }

    // The collision object a shape's contacts name: its own, or its body's.
    const btCollisionObject* ObjectOf(const ShapeRec& s) const {
        if (s.object) return s.object.get();
        return s.body == physics_detail::kNone ? nullptr : bodies[s.body]->rb.get();
    }

    bool IsLive(const PairState& p) const;

    // The body's objects are scanned this step, and its resting pairs come back to be.
    void SetLive(BodyRec& b);

    // ----- resting pairs

    void Rest(const PairState& p);

    // Takes the entry at `at` out of the shape's list; the last one takes its place.
    void DropPlace(std::uint32_t slot, std::uint32_t at);

    void Unrest(std::uint32_t index);

    // Brings the shape's resting pairs back among the scanned ones (merged in after the visit).
    void Wakeful(ShapeRec& s);

    void ClampSpin(BodyRec& b);

    // ----- stepping

    static void PreTick(btDynamicsWorld* w, btScalar dt) {
        static_cast<Impl*>(w->getWorldUserInfo())->OnPreTick(dt);
    }
    static void PostTick(btDynamicsWorld* w, btScalar dt) {
        static_cast<Impl*>(w->getWorldUserInfo())->OnPostTick(dt);
    }

    static void BeforeIntegrate(void* impl) { static_cast<Impl*>(impl)->ClampAwakeSpins(); }

    // Bodies the solver left awake, in Bullet's order, just before their poses are integrated.
    void ClampAwakeSpins();

    // Sleeping bodies keep their poses and have no velocity; the step visits the bodies awake
    // after the last step and those changed since, and marks their objects live.
    void OnPreTick(btScalar dt);

    void OnPostTick(btScalar);

    bool IsDynamicObject(const btCollisionObject* obj) const {
        return (obj->getUserIndex2() & physics_detail::kBodyObject) &&
               !obj->isStaticOrKinematicObject();
    }

    static std::uint64_t Key(std::uint32_t lo, std::uint32_t hi) {
        return (static_cast<std::uint64_t>(lo) << 32) | hi;
    }

    void AddTrigger(std::vector<ContactEvent>& out, ContactEventType type, const PairState& p);

    void AddExit(std::vector<ContactEvent>& out, const PairState& p);

    btVector3 PointVelocity(std::uint32_t slot, const btVector3& point) const;

    btVector3 RelativeVelocity(const Touch& t, btVector3& point, btVector3& normal) const;

    // Compares this step's contact pairs with the last step's and records the events.
    void ScanContacts();
    // Ends every pair the shape takes part in; their exits go out with the next step, in the
    // order of their keys.
    void Purge(std::uint32_t slot);

    // ----- queries (PhysicsQueries.cpp)

    // The closest hit along a ray.
    struct RayQuery;
    // The shapes touching a probe object.
    struct OverlapCallback;
};

} // namespace gloam
