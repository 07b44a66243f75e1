// The engine's physics: collider and rigid-body components kept in step with the Bullet
// world. Colliders on an object and its descendants join the nearest live rigid body above
// them (one compound body); the others are static. Transforms move colliders before each
// step; dynamic bodies write their poses back after it; then trigger and collision
// callbacks run on the objects involved.
#include "engine/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "host/driver/WorldDriver.h"

#include <cmath>
#include <unordered_map>

namespace gloam {

namespace {

// Ties live components to ids in a PhysicsWorld through two tables keyed by component address,
// shapes_ and bodies_. Component changes rebuild entries, while moved transforms are carried in by
// SyncMoved just before a query or a step, with pose versions telling what is already known. A
// step simulates, writes poses back and then dispatches contacts, in that order, so callbacks read
// the poses the step produced. Shapes carry a slot number instead of a pointer, which lets an
// event about a removed collider resolve to nothing.
class BulletPhysics : public EnginePhysics {
public:
    explicit BulletPhysics(World& w) : world_(w) {}

    // ---- queries
    std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      LayerMask mask, bool hitTriggers) override {
        // Moves made since the last step are pushed in first, so the query tests colliders where
        // their transforms are now.
        SyncMoved();
        const float len = glm::length(direction);
        // Written as negated comparisons so that a NaN length or distance also ends here, and so
        // that the division below never sees a zero length.
        if (!(len > 0) || !(maxDistance > 0)) return std::nullopt;
        auto hit = physics_.Raycast(origin, direction / len, maxDistance, mask.value, hitTriggers);
        if (!hit) return std::nullopt;
        Collider* c = ColliderOf(physics_.ShapeUserData(hit->shape));
        if (!c) return std::nullopt;
        RaycastHit out;
        out.collider = c;
        out.rigidbody = BodyOf(c);
        out.point = hit->point;
        out.normal = hit->normal;
        out.distance = hit->distance;
        return out;
    }

    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, LayerMask mask,
                                         bool hitTriggers) override {
        SyncMoved();
        std::vector<Collider*> out;
        // There is one entry per shape found, so a body with several colliders in range
        // contributes several.
        for (ShapeId s : physics_.OverlapSphere(center, radius, mask.value, hitTriggers))
            if (Collider* c = ColliderOf(physics_.ShapeUserData(s))) out.push_back(c);
        return out;
    }

    // ---- component changes
    void ColliderChanged(Collider& c) override { SyncCollider(c); }

    void ColliderRemoved(Collider& c) override { DropShape(c); }

    void BodyChanged(RigidBody& b) override {
        if (b.isActiveAndEnabled() && !b.gameObject().removed()) {
            // EnsureBody returns an existing entry untouched, so ApplySettings is what brings
            // changed values to a body that was already there.
            Body& entry = EnsureBody(b);
            ApplySettings(b, entry);
        } else {
            DropBody(b);
        }
        // Needed in both cases: colliders below have to join a body that has just appeared, or be
        // placed again after theirs was dropped.
        ResyncBelow(b.gameObject());
    }

    void BodyRemoved(RigidBody& b) override {
        // The key is an address. Left behind, the entry could pass its velocities to a later
        // RigidBody created at the same place.
        pendingMotion_.erase(&b);
        DropBody(b);
        ResyncBelow(b.gameObject());
    }

    Vec3 GetVelocity(const RigidBody& b) const override {
        const Body* e = Find(b);
        // A component without a physics body reads as zero, even while a velocity set on it waits
        // in pendingMotion_.
        return e ? physics_.GetLinearVelocity(e->id) : Vec3(0);
    }
    void SetVelocity(RigidBody& b, const Vec3& v) override {
        if (Body* e = Find(b))
            Expect(physics_.SetLinearVelocity(e->id, v), b, "SetLinearVelocity");
        else
            pendingMotion_[&b].linear = v;
    }
    Vec3 GetAngularVelocity(const RigidBody& b) const override {
        const Body* e = Find(b);
        return e ? physics_.GetAngularVelocity(e->id) : Vec3(0);
    }
    void SetAngularVelocity(RigidBody& b, const Vec3& w) override {
        if (Body* e = Find(b))
            Expect(physics_.SetAngularVelocity(e->id, w), b, "SetAngularVelocity");
        else
            pendingMotion_[&b].angular = w;
    }
    void AddForce(RigidBody& b, const Vec3& f, ForceMode mode, const Vec3* at) override {
        Body* e = Find(b);
        // A force on a component without a physics body is dropped, unlike a velocity, which is
        // kept for EnsureBody.
        if (!e) return;
        if (at)
            Expect(physics_.AddForceAtPosition(e->id, f, *at, mode), b, "AddForceAtPosition");
        else
            Expect(physics_.AddForce(e->id, f, mode), b, "AddForce");
    }
    void AddTorque(RigidBody& b, const Vec3& t, ForceMode mode, bool local) override {
        Body* e = Find(b);
        if (!e) return;
        // A local torque is turned into world axes with the rotation the physics holds, not the
        // one in the transform.
        const Vec3 torque = local ? physics_.GetPose(e->id).rotation * t : t;
        // A body answering its own collision spins itself with at most a share of the energy
        // the collision took, so no contact can add energy.
        if (budget_.body == &b)
            budget_.energy -= physics_.AddTorqueWithin(e->id, torque, mode, budget_.energy);
        else
            Expect(physics_.AddTorque(e->id, torque, mode), b, "AddTorque");
    }
    void ResetMotion(RigidBody& b) override {
        Body* e = Find(b);
        if (!e) {
            pendingMotion_[&b] = {Vec3(0), Vec3(0)};
            return;
        }
        const Transform& t = b.transform();
        Expect(physics_.SetBodyPose(e->id, {t.position(), t.rotation()}), b, "SetBodyPose");
        // The pose has just been placed, so its version is recorded. Otherwise the next SyncBody
        // would send it again, as a MoveKinematic if the body is kinematic.
        e->version = t.poseVersion();
        Expect(physics_.ResetMotion(e->id), b, "ResetMotion");
        Expect(physics_.WakeUp(e->id), b, "WakeUp");
    }
    void WakeUp(RigidBody& b) override {
        if (Body* e = Find(b)) Expect(physics_.WakeUp(e->id), b, "WakeUp");
    }

    // ---- the step
    void Step(double dt) override {
        // Cleared before the work rather than after it, so a velocity that a callback in Dispatch
        // sets on a body not yet created lasts until the next step.
        pendingMotion_.clear();
        SyncMoved();
        if (!physics_.Step(dt))
            world_.log().Error("The physics refused a step of " + std::to_string(dt) +
                               " s: " + physics_.LastError());
        WriteBack();
        Dispatch();
        // Slots of colliders removed before this step named them in its exit events; now
        // that those are delivered, the slots may serve new colliders.
        freeSlots_.insert(freeSlots_.end(), retiredSlots_.begin(), retiredSlots_.end());
        retiredSlots_.clear();
    }

private:
    // One collider's place in the physics. The entry can outlive its shape: DropBody unsets the id
    // and body but leaves the entry, so that SyncCollider can build a new shape under the same
    // slot.
    struct Shape {
        Ref<Collider> collider;
        ShapeId id;
        RigidBody* body = nullptr; // the body component it joined, if any
        uint64_t version = 0;      // the transform version it was placed at
        // World scale the geometry was built with; SyncShape compares against it to decide whether
        // to rebuild.
        Vec3 scale{1};
        Pose local;        // relative to its body
        uint64_t slot = 0; // its user data: index in shapeSlots_ plus one
    };
    // A RigidBody component's counterpart in the physics. `colliders` is the reverse of
    // Shape::body, and Join has to update it whenever a shape changes body.
    struct Body {
        Ref<RigidBody> component;
        BodyId id;
        uint64_t version = 0;
        std::vector<const Collider*> colliders; // whose shapes joined it
    };
    // Velocities set on a rigid body that has no physics body yet; kept until the next step.
    struct PendingMotion {
        // An empty optional means "not set", which differs from a zero: ResetMotion stores
        // explicit zeros here, and those override the component's initialVelocity.
        std::optional<Vec3> linear, angular;
    };

    // A call the physics refused is logged with the component it was made for and the reason;
    // the component's object keeps going as it was.
    void Expect(bool done, const Component& for_, const char* call) {
        if (done) return;
        world_.log().Error("The physics refused " + std::string(call) + " for the " +
                           for_.TypeName() + " on " + for_.gameObject().Path() + ": " +
                           physics_.LastError());
    }

    // Shapes are found through their user data: an index into shapes_ plus one.
    Collider* ColliderOf(uint64_t userData) {
        // Zero stands for no slot because stored numbers start at 1: user data 3 reads
        // shapeSlots_[2]. A slot emptied by DropShape gives null, so callers have to test the
        // result.
        if (userData == 0 || userData > shapeSlots_.size()) return nullptr;
        const auto& slot = shapeSlots_[userData - 1];
        return slot.Get();
    }

    // Answers from what SyncCollider recorded, not from the hierarchy. Both a static collider and
    // one without an entry give null.
    RigidBody* BodyOf(Collider* c) {
        auto it = shapes_.find(c);
        return it == shapes_.end() ? nullptr : it->second.body;
    }

    // The pointer leads into bodies_. Inserting other bodies leaves it valid; erasing this one's
    // entry ends it.
    Body* Find(const RigidBody& b) {
        auto it = bodies_.find(&b);
        return it == bodies_.end() ? nullptr : &it->second;
    }
    const Body* Find(const RigidBody& b) const {
        auto it = bodies_.find(&b);
        return it == bodies_.end() ? nullptr : &it->second;
    }

    static MotionKind KindOf(const RigidBody& b) {
        return b.isKinematic ? MotionKind::Kinematic : MotionKind::Dynamic;
    }

    Body& EnsureBody(RigidBody& b) {
        if (Body* e = Find(b)) return *e;
        const Transform& t = b.transform();
        BodyDesc d;
        d.pose = {t.position(), t.rotation()};
        d.motion = KindOf(b);
        // A mass that is not above zero becomes 0.001, here and in ApplySettings, so the physics
        // is given a positive one.
        d.mass = b.mass > 0 ? b.mass : 1e-3f;
        d.drag = b.drag;
        d.angularDrag = b.angularDrag;
        d.useGravity = b.useGravity;
        d.freezePosition = {b.constraints.freezePositionX, b.constraints.freezePositionY,
                            b.constraints.freezePositionZ};
        d.freezeRotation = {b.constraints.freezeRotationX, b.constraints.freezeRotationY,
                            b.constraints.freezeRotationZ};
        d.maxAngularVelocity = b.maxAngularVelocity;
        // WriteBack uses this address purely as a key into bodies_ and does not dereference it, so
        // a stale value finds no entry or fails the id check there.
        d.userData = reinterpret_cast<uint64_t>(&b);
        b.transform().Watch();
        Body entry{Ref<RigidBody>(&b), physics_.CreateBody(d), t.poseVersion(), {}};
        if (b.initialVelocity != Vec3(0))
            Expect(physics_.SetLinearVelocity(entry.id, b.initialVelocity), b, "SetLinearVelocity");
        // What a component set before the body existed (listed before the RigidBody, it was
        // enabled first) wins over the scene's starting velocity.
        if (auto it = pendingMotion_.find(&b); it != pendingMotion_.end()) {
            if (it->second.linear)
                Expect(physics_.SetLinearVelocity(entry.id, *it->second.linear), b,
                       "SetLinearVelocity");
            if (it->second.angular)
                Expect(physics_.SetAngularVelocity(entry.id, *it->second.angular), b,
                       "SetAngularVelocity");
            // Used once: a body dropped and created again before the next step does not get these
            // velocities a second time.
            pendingMotion_.erase(it);
        }
        return bodies_.emplace(&b, entry).first->second;
    }

    // Sends the settings EnsureBody puts in the BodyDesc, apart from pose and user data, so a
    // setting added to one belongs in the other too. The initial velocity is left out, so changing
    // a setting does not launch the body again.
    void ApplySettings(RigidBody& b, Body& e) {
        Expect(physics_.SetMotionKind(e.id, KindOf(b)), b, "SetMotionKind");
        Expect(physics_.SetMass(e.id, b.mass > 0 ? b.mass : 1e-3f), b, "SetMass");
        Expect(physics_.SetDrag(e.id, b.drag), b, "SetDrag");
        Expect(physics_.SetAngularDrag(e.id, b.angularDrag), b, "SetAngularDrag");
        Expect(physics_.SetUseGravity(e.id, b.useGravity), b, "SetUseGravity");
        Expect(physics_.SetMaxAngularVelocity(e.id, b.maxAngularVelocity), b,
               "SetMaxAngularVelocity");
        Expect(
            physics_.SetConstraints(e.id,
                                    {b.constraints.freezePositionX, b.constraints.freezePositionY,
                                     b.constraints.freezePositionZ},
                                    {b.constraints.freezeRotationX, b.constraints.freezeRotationY,
                                     b.constraints.freezeRotationZ}),
            b, "SetConstraints");
    }

    // Destroys the physics body and detaches its shapes without placing them anew. Callers follow
    // it with ResyncBelow, which rebuilds the live colliders and sorts out the orphans.
    void DropBody(RigidBody& b) {
        auto it = bodies_.find(&b);
        if (it == bodies_.end()) return;
        // Its shapes go with it; forget them first so they can be placed anew.
        for (const Collider* c : it->second.colliders) {
            auto s = shapes_.find(c);
            if (s == shapes_.end() || s->second.body != &b) continue;
            // Unsetting the id keeps SyncCollider and DropShape from calling RemoveShape on a
            // shape that went with the body.
            s->second.id = NoShape;
            s->second.body = nullptr;
            orphans_.push_back(c);
        }
        Expect(physics_.DestroyBody(it->second.id), b, "DestroyBody");
        bodies_.erase(it);
    }

    // Records which body a collider's shape joined, so that dropping the body costs its own
    // colliders only.
    void Join(const Collider& c, RigidBody* from, RigidBody* to) {
        // A collider rebuilt under the same body is already in its list; adding it again would
        // leave a duplicate.
        if (from == to) return;
        if (from)
            if (Body* e = Find(*from)) std::erase(e->colliders, &c);
        // `at` throws for an unknown body, so the body's entry has to exist first. SyncCollider
        // sees to that by calling EnsureBody early.
        if (to) bodies_.at(to).colliders.push_back(&c);
    }

    // Goes through the whole subtree because a body that came or went can change which body a
    // collider down there belongs to. SyncCollider settles that for each one.
    void ResyncBelow(GameObject& obj) {
        for (Collider* c : obj.GetComponentsInChildren<Collider>(true))
            SyncCollider(*c);
        // Colliders whose shapes went with a dropped body but that are no longer live.
        std::vector<const Collider*> orphans;
        orphans.swap(orphans_);
        for (const Collider* c : orphans) {
            auto it = shapes_.find(c);
            // An entry stays if it got a new shape or if its collider still exists. What remains
            // belongs to a component that is gone.
            if (it == shapes_.end() || it->second.id.IsSet() || it->second.collider) continue;
            // Retired rather than freed, because exit events of the coming step may still carry
            // this number.
            if (it->second.slot) retiredSlots_.push_back(it->second.slot);
            shapes_.erase(it);
        }
    }

    // Climbs from the collider's own object and stops at the first one with a RigidBody. If that
    // body is disabled or removed the answer is null, and bodies further up are not tried; the
    // collider then becomes static.
    static RigidBody* LiveBody(const Collider& c) {
        for (const Transform* t = &c.transform(); t; t = t->parent())
            if (RigidBody* b = t->gameObject().GetComponent<RigidBody>())
                return b->isActiveAndEnabled() && !b->gameObject().removed() ? b : nullptr;
        return nullptr;
    }

    // Gives dimensions in world units. Signs are stripped from sizes and scales, so a mirrored
    // object keeps a positive extent.
    static ShapeGeometry GeometryOf(const Collider& c, const Vec3& scale) {
        const Vec3 s = glm::abs(scale);
        if (auto* box = dynamic_cast<const BoxCollider*>(&c))
            return ShapeGeometry::Box(glm::abs(box->size) * s);
        // A sphere can't be stretched, so the largest axis scale wins: radius 0.5 at scale (1, 3,
        // 2) gives 1.5.
        if (auto* sphere = dynamic_cast<const SphereCollider*>(&c))
            return ShapeGeometry::Sphere(std::fabs(sphere->radius) * std::max({s.x, s.y, s.z}));
        if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
            // Clamped because the value indexes the scale vector; a direction outside 0 to 2 would
            // read past it.
            const int axis = std::clamp(cap->direction, 0, 2);
            const float along = s[axis];
            // The two axes across the capsule are found modulo 3. With direction 1 and scale (2,
            // 3, 4), `along` is 3 and `across` is max(4, 2) = 4, so radius 0.5 becomes 2 and
            // height 2 becomes 6.
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            return ShapeGeometry::Capsule(std::fabs(cap->radius) * across,
                                          std::fabs(cap->height) * along, axis);
        }
        // A collider of another type falls back to a box one unit wide per axis, times the scale.
        return ShapeGeometry::Box(s);
    }

    // The collider's world pose, its centre offset included.
    static Pose WorldPoseOf(const Collider& c) {
        const Transform& t = c.transform();
        // The offset is scaled before it is rotated, as it is given in the object's own space.
        // Unrotated at (5, 0, 0) with scale 2, a centre of (1, 0, 0) lands at (7, 0, 0).
        return {t.position() + t.rotation() * (c.center * t.lossyScale()), t.rotation()};
    }

    // Expresses `child` in the frame of `parent`, leaving scale out, so distances stay in world
    // units: an unrotated parent at (10, 0, 0) and a child at (12, 1, 0) give (2, 1, 0).
    // Normalising removes rounding error from the rotation.
    static Pose Relative(const Pose& parent, const Pose& child) {
        const Quat inv = glm::inverse(parent.rotation);
        return {inv * (child.position - parent.position), glm::normalize(inv * child.rotation)};
    }

    // Returns an index plus one, so the first slot is 1 and 0 stays free to mean none. Released
    // numbers are used before the table grows.
    uint64_t NewSlot(Collider& c) {
        if (!freeSlots_.empty()) {
            const uint64_t slot = freeSlots_.back();
            freeSlots_.pop_back();
            shapeSlots_[slot - 1] = Ref<Collider>(&c);
            return slot;
        }
        shapeSlots_.emplace_back(&c);
        return shapeSlots_.size();
    }

    void DropShape(Collider& c) {
        auto it = shapes_.find(&c);
        if (it == shapes_.end()) return;
        // Has to come before the erase, since the entry holds the body whose list names this
        // collider.
        Join(c, it->second.body, nullptr);
        if (it->second.id.IsSet()) Expect(physics_.RemoveShape(it->second.id), c, "RemoveShape");
        if (const uint64_t slot = it->second.slot) {
            // Emptied at once, so events raised later find no collider here, while the number
            // itself waits until Step has dispatched them.
            shapeSlots_[slot - 1] = nullptr;
            retiredSlots_.push_back(slot);
        }
        shapes_.erase(it);
    }

    // Brings one collider's shape in line with its component by removing the old shape and
    // building a new one, whatever changed. A collider that is disabled or removed loses its entry
    // instead.
    void SyncCollider(Collider& c) {
        const bool wanted = c.isActiveAndEnabled() && !c.gameObject().removed();
        if (!wanted) {
            DropShape(c);
            return;
        }
        RigidBody* body = LiveBody(c);
        // A collider can be synced before its body's own change arrives, so the body is created
        // here if needed.
        if (body) EnsureBody(*body);
        auto it = shapes_.find(&c);
        if (it != shapes_.end() && it->second.id.IsSet())
            Expect(physics_.RemoveShape(it->second.id), c, "RemoveShape");
        c.transform().Watch();
        Shape s;
        // Keeping the slot lets contact events that name the old shape still find this collider.
        s.slot = it != shapes_.end() && it->second.slot ? it->second.slot : NewSlot(c);
        s.collider = Ref<Collider>(&c);
        s.body = body;
        s.version = c.transform().poseVersion();
        s.scale = c.transform().lossyScale();
        ShapeDesc d;
        d.geometry = GeometryOf(c, s.scale);
        d.trigger = c.isTrigger;
        d.layer = static_cast<uint32_t>(c.gameObject().layer());
        d.userData = s.slot;
        const Pose world = WorldPoseOf(c);
        // A shape on a body is placed relative to it and travels with it; a static one is placed
        // in the world.
        if (body) {
            const Transform& bt = body->transform();
            s.local = Relative({bt.position(), bt.rotation()}, world);
            d.pose = s.local;
            s.id = physics_.AddShape(bodies_.at(body).id, d);
        } else {
            d.pose = world;
            s.id = physics_.AddShape(NoBody, d);
        }
        // After a failure the entry is still stored, with its id unset: SyncShape passes over it,
        // and the next SyncCollider tries again.
        if (!s.id.IsSet())
            world_.log().Error("The " + std::string(c.TypeName()) + " on " + c.gameObject().Path() +
                               " couldn't join the physics: " + physics_.LastError());
        // Has to precede the assignment below, which overwrites the entry that still names the
        // previous body.
        Join(c, it != shapes_.end() ? it->second.body : nullptr, body);
        shapes_[&c] = s;
    }

    // Objects moved by code or animation carry their colliders and bodies along. Only the
    // transforms that moved since the last look are visited.
    void SyncMoved() {
        for (const Ref<GameObject>& moved : WorldDriver(world_).TakeMoved()) {
            GameObject* obj = moved.Get();
            // The object may have been destroyed between its move and this look.
            if (!obj) continue;
            if (RigidBody* rb = obj->GetComponent<RigidBody>())
                if (Body* b = Find(*rb)) SyncBody(*rb, *b);
            for (Collider* c : obj->GetComponents<Collider>()) {
                auto it = shapes_.find(c);
                if (it != shapes_.end()) SyncShape(*c, it->second);
            }
        }
    }

    void SyncBody(RigidBody& rb, Body& b) {
        const Transform& t = rb.transform();
        // Equal versions mean the physics already has this pose, for instance because WriteBack or
        // ResetMotion recorded it.
        if (t.poseVersion() == b.version) return;
        b.version = t.poseVersion();
        const Pose p{t.position(), t.rotation()};
        if (rb.isKinematic)
            Expect(physics_.MoveKinematic(b.id, p), rb, "MoveKinematic");
        else
            Expect(physics_.SetBodyPose(b.id, p), rb, "SetBodyPose");
    }

    void SyncShape(Collider& c, Shape& s) {
        if (!s.id.IsSet()) return;
        const Transform& t = c.transform();
        if (t.poseVersion() == s.version) return;
        s.version = t.poseVersion();
        // Geometry is replaced when some axis scale differs by more than 1e-5, so plain moves and
        // rotations skip the rebuild.
        if (glm::any(glm::greaterThan(glm::abs(t.lossyScale() - s.scale), Vec3(1e-5f)))) {
            s.scale = t.lossyScale();
            Expect(physics_.SetShapeGeometry(s.id, GeometryOf(c, s.scale)), c, "SetShapeGeometry");
        }
        const Pose world = WorldPoseOf(c);
        if (s.body) {
            const Transform& bt = s.body->transform();
            // If collider and body moved together, this comes out unchanged and nothing is sent:
            // body from x = 0 to 5 and collider from 1 to 6 leave the local x at 1.
            const Pose local = Relative({bt.position(), bt.rotation()}, world);
            // The dot product is taken without its sign because q and -q are the same rotation.
            // The small tolerances keep rounding from counting as a move.
            if (glm::length(local.position - s.local.position) > 1e-5f ||
                std::fabs(glm::dot(local.rotation, s.local.rotation)) < 1 - 1e-7f) {
                // Updated just when a pose is sent, so tiny shifts add up against the last one
                // sent until they pass the tolerance.
                s.local = local;
                Expect(physics_.SetShapeLocalPose(s.id, local), c, "SetShapeLocalPose");
            }
        } else {
            Expect(physics_.SetStaticShapePose(s.id, world), c, "SetStaticShapePose");
        }
    }

    void WriteBack() {
        // Only the dynamic bodies that were awake in the step moved; they take their pose back.
        for (const BodyId id : physics_.MovedBodies()) {
            auto it = bodies_.find(reinterpret_cast<const RigidBody*>(physics_.BodyUserData(id)));
            // The id is compared as well as the key, so a moved body that is no longer this
            // component's current one is ignored.
            if (it == bodies_.end() || it->second.id != id) continue;
            Body& b = it->second;
            RigidBody* rb = b.component.Get();
            if (!rb || rb->isKinematic) continue;
            const Pose p = physics_.GetPose(b.id);
            Transform& t = rb->transform();
            // The body knows where it is: the write is no move for the next SyncMoved.
            WorldDriver(world_).WritePose(t, p.position, p.rotation);
            // Read after the write, so it is the version SyncBody will compare with.
            b.version = t.poseVersion();
        }
    }

    struct Side {
        Collider* collider = nullptr;
        RigidBody* body = nullptr;
    };

    Side SideOf(const ContactSide& cs) {
        Side s;
        s.collider = ColliderOf(cs.shapeUserData);
        if (s.collider) s.body = BodyOf(s.collider);
        return s;
    }

    // The callback goes to the collider's object and, when different, its body's object.
    template <class Fn> void Notify(const Side& self, Fn&& fn) {
        // Held as Refs because a callback on the first target may destroy the second.
        std::vector<Ref<GameObject>> targets{Ref<GameObject>(&self.collider->gameObject())};
        if (self.body && &self.body->gameObject() != &self.collider->gameObject())
            targets.emplace_back(&self.body->gameObject());
        for (auto& t : targets) {
            GameObject* o = t.Get();
            if (!o || !o->activeInHierarchy()) continue;
            // The count is taken before the callbacks, so components they add to this object are
            // not visited in this pass. The second test in the loop covers a list that has shrunk.
            const size_t n = o->components().size();
            for (size_t i = 0; i < n && i < o->components().size(); ++i) {
                Component* comp = o->components()[i].get();
                if (!comp->isActiveAndEnabled()) continue;
                // One that joined during this step's callbacks starts before its first.
                if (!comp->started()) WorldDriver(world_).RunStart();
                if (!comp->isActiveAndEnabled()) continue;
                world_.Guard(comp, "a physics callback", [&] { fn(*comp); });
            }
        }
    }

    void Dispatch() {
        const std::vector<ContactEvent> events =
            physics_.ContactEvents(); // copy: callbacks may change the world
        for (const ContactEvent& e : events) {
            // Resolved when the event's turn comes, so a collider removed by an earlier callback
            // makes the event drop out below.
            Side a = SideOf(e.a), b = SideOf(e.b);
            if (!a.collider || !b.collider) continue;
            // The callbacks below may destroy either collider, so these are tested again before
            // the other side is handed over.
            Ref<Collider> ra(a.collider), rb(b.collider);
            switch (e.type) {
            case ContactEventType::TriggerEnter:
                Notify(a, [&](Component& c) {
                    if (rb) c.OnTriggerEnter(*rb);
                });
                if (ra && rb)
                    Notify(SideOf(e.b), [&](Component& c) {
                        if (ra) c.OnTriggerEnter(*ra);
                    });
                break;
            case ContactEventType::TriggerStay:
                Notify(a, [&](Component& c) {
                    if (rb) c.OnTriggerStay(*rb);
                });
                if (ra && rb)
                    Notify(SideOf(e.b), [&](Component& c) {
                        if (ra) c.OnTriggerStay(*ra);
                    });
                break;
            case ContactEventType::TriggerExit:
                Notify(a, [&](Component& c) {
                    if (rb) c.OnTriggerExit(*rb);
                });
                if (ra && rb)
                    Notify(SideOf(e.b), [&](Component& c) {
                        if (ra) c.OnTriggerExit(*ra);
                    });
                break;
            case ContactEventType::CollisionEnter: {
                // Each side is told about the other. Relative velocity and normal change sign for
                // b: (0, -3, 0) for a becomes (0, 3, 0) for b.
                Collision toA{b.collider,         b.body,  &b.collider->gameObject(),
                              e.relativeVelocity, e.point, e.normal};
                Collision toB{a.collider,          a.body,  &a.collider->gameObject(),
                              -e.relativeVelocity, e.point, -e.normal};
                // Names the body about to be notified, which is how AddTorque recognises a body
                // answering its own collision.
                budget_ = BudgetOf(a.body);
                Notify(a, [&](Component& c) {
                    if (rb) c.OnCollisionEnter(toA);
                });
                if (ra && rb) {
                    const Side sb = SideOf(e.b);
                    budget_ = BudgetOf(sb.body);
                    Notify(sb, [&](Component& c) {
                        if (ra) c.OnCollisionEnter(toB);
                    });
                }
                // With no body named, AddTorque goes back to applying torques without this limit.
                budget_ = {};
                break;
            }
            // The end of a collision is taken from the event list but reaches no component; here,
            // triggers alone have an exit callback.
            case ContactEventType::CollisionExit:
                break;
            }
        }
    }

    // What a body answering its collision may still add to its own energy: a share of the
    // kinetic energy it lost in the step, so that every contact leaves it with less.
    struct Budget {
        const RigidBody* body = nullptr;
        float energy = 0;
    };
    // A body that lost 10 units of energy may put back 5. If one torque uses 3 of them, the next
    // in the same notification has 2 left.
    static constexpr float kAnswerShare = 0.5f;
    Budget BudgetOf(const RigidBody* body) const {
        const Body* e = body ? Find(*body) : nullptr;
        // A static collider has no body and gets an empty budget, whose null body matches no
        // caller of AddTorque.
        if (!e) return {};
        return {body, kAnswerShare * physics_.EnergyLostInStep(e->id)};
    }

    World& world_;
    PhysicsWorld physics_;
    Budget budget_;
    // Both tables are keyed by raw address, so an entry has to be dropped when its component goes;
    // the Ref inside tells whether the component still exists.
    std::unordered_map<const Collider*, Shape> shapes_;
    std::unordered_map<const RigidBody*, Body> bodies_;
    std::unordered_map<const RigidBody*, PendingMotion> pendingMotion_;
    // Indexed by slot number minus one. It doesn't shrink: emptied places are handed out again
    // through freeSlots_.
    std::vector<Ref<Collider>> shapeSlots_;
    // A released number goes to retiredSlots_ first and moves to freeSlots_ at the end of Step.
    std::vector<uint64_t> freeSlots_, retiredSlots_;
    std::vector<const Collider*> orphans_; // shapes of dropped bodies, until ResyncBelow
};

} // namespace

// The caller owns the result, which keeps a reference to `world` and so must not be used after the
// world is gone.
std::unique_ptr<EnginePhysics> MakeBulletPhysics(World& world) {
    return std::make_unique<BulletPhysics>(world);
}

} // namespace gloam
