// The physics world's records: every body and shape with stepping and contact tracking,
// shared by the physics world's sources. Only src/engine/physics includes it.
#pragma once
#include "engine/physics/PhysicsBullet.h"

namespace gloam {

using namespace physics_detail;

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
        std::uint32_t body = kNone;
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
    // A step visits the bodies awake after the last one and those changed since; it scans the
    // manifolds of the objects it saw awake or changed ("live": kLiveObject in user index 2).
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
    std::vector<DynamicsWorld::Entry> batch;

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

    void DetachObject(ShapeRec& s) {
        if (!s.object) return;
        if (s.object->getBroadphaseHandle()) world.removeCollisionObject(s.object.get());
        s.object.reset();
        s.waiting = false;
    }

    // Bullet's bounds of an object in the world follow its pose; one waiting to enter takes
    // them when it does.
    void UpdateBounds(btCollisionObject* obj) {
        if (obj->getBroadphaseHandle()) world.updateSingleAabb(obj);
    }

    // Puts the waiting bodies and objects into Bullet's world, in one batch.
    void AddWaiting() {
        if (toAdd.empty()) return;
        batch.clear();
        for (const std::uint32_t entry : toAdd) {
            if (entry & kShapeEntry) {
                ShapeRec& s = *shapes[entry & ~kShapeEntry];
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
            UpdateBounds(s.object.get());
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
        b.group = group;
        b.mask = mask;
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
        return (obj->getUserIndex2() & kLiveObject) != 0;
    }

    void SetLive(btCollisionObject* obj) {
        if (IsLive(obj)) return;
        obj->setUserIndex2(obj->getUserIndex2() | kLiveObject);
        liveObjects.push_back(obj);
    }

    // The collision object a shape's contacts name: its own, or its body's.
    const btCollisionObject* ObjectOf(const ShapeRec& s) const {
        if (s.object) return s.object.get();
        return s.body == kNone ? nullptr : bodies[s.body]->rb.get();
    }

    bool IsLive(const PairState& p) const {
        const btCollisionObject* lo = ObjectOf(*shapes[p.lo]);
        const btCollisionObject* hi = ObjectOf(*shapes[p.hi]);
        return (lo && IsLive(lo)) || (hi && IsLive(hi));
    }

    // The body's objects are scanned this step, and its resting pairs come back to be.
    void SetLive(BodyRec& b) {
        SetLive(b.rb.get());
        for (std::uint32_t slot : b.shapes) {
            ShapeRec& s = *shapes[slot];
            if (s.object) SetLive(s.object.get());
            Wakeful(s);
        }
    }

    // ----- resting pairs

    void Rest(const PairState& p) {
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
    void DropPlace(std::uint32_t slot, std::uint32_t at) {
        std::vector<std::uint32_t>& list = shapes[slot]->resting;
        const std::uint32_t last = list.back();
        list[at] = last;
        list.pop_back();
        if (at < list.size()) {
            RestingPair& shifted = resting[last];
            (shifted.state.lo == slot ? shifted.loAt : shifted.hiAt) = at;
        }
    }

    void Unrest(std::uint32_t index) {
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
    void Wakeful(ShapeRec& s) {
        while (!s.resting.empty()) {
            const std::uint32_t index = s.resting.back();
            taken.push_back(resting[index].state);
            Unrest(index);
        }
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

    // Bodies the solver left awake, in Bullet's order, just before their poses are integrated.
    void ClampAwakeSpins() {
        for (btRigidBody* rb : world.active) {
            BodyRec& b = *static_cast<BodyRec*>(rb->getUserPointer());
            if (b.motion == MotionKind::Dynamic) ClampSpin(b);
        }
    }

    // Sleeping bodies keep their poses and have no velocity; the step visits the bodies awake
    // after the last step and those changed since, and marks their objects live.
    void OnPreTick(btScalar dt) {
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

    void OnPostTick(btScalar) {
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
