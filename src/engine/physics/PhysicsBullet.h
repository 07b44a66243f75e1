// Glue between the physics world and Bullet: conversions between glm and Bullet types, shape
// making and checking, the pair filter, the pair cache that keeps each proxy's partners and the
// dynamics world that keeps each body's place; shared by the physics world's sources.
#pragma once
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
namespace physics_detail {

constexpr std::uint32_t kNone = 0xffffffffu;

// Broadphase groups: static colliders pair only with moving objects; moving ones with all.
constexpr int kStaticGroup = 1;
constexpr int kMovingGroup = 2;

// Bits kept in a collision object's user index 2.
constexpr int kTriggerObject = 1;
constexpr int kBodyObject = 2;
constexpr int kLiveObject = 4; // awake or changed in this step: its contacts are scanned

// A pair starts touching when a contact point is this deep or deeper (a small tolerance above
// zero); a solid pair stays in touch while a point is within kStayDistance, which rides out the
// solver's resting jitter.
constexpr float kTouchDistance = 0.001f;
constexpr float kStayDistance = 0.01f;
constexpr float kMaxRayLength = 1.0e5f;
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

inline btVector3 ToBt(glm::vec3 v) {
    return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 ToGlm(const btVector3& v) {
    return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(glm::quat q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat ToGlm(const btQuaternion& q) {
    return glm::quat(q.w(), q.x(), q.y(), q.z());
}

inline btTransform ToBt(const Pose& p) {
    return btTransform(ToBt(glm::normalize(p.rotation)), ToBt(p.position));
}

inline Pose ToPose(const btTransform& t) {
    return Pose{ToGlm(t.getOrigin()), ToGlm(t.getRotation())};
}

inline bool Finite(float f) {
    return std::isfinite(f);
}
inline bool Finite(glm::vec3 v) {
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

inline bool ValidPose(const Pose& p) {
    const glm::quat& q = p.rotation;
    return Finite(p.position) && Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w) &&
           glm::length(q) > 1.0e-6f;
}

inline btVector3 Factors(glm::bvec3 frozen) {
    return btVector3(frozen.x ? 0.0f : 1.0f, frozen.y ? 0.0f : 1.0f, frozen.z ? 0.0f : 1.0f);
}

inline std::string Describe(std::uint32_t index) {
    return std::to_string(index);
}

inline const char* GeometryProblem(const ShapeGeometry& g) {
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
inline std::unique_ptr<btCollisionShape> MakeShape(const ShapeGeometry& g) {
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

inline float Volume(const ShapeGeometry& g) {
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
        for (btBroadphaseProxy* other : PartnersOf(proxy))
            if (btBroadphasePair* pair = findPair(proxy, other))
                cleanOverlappingPair(*pair, dispatcher);
    }

    void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy,
                                               btDispatcher* dispatcher) override {
        for (btBroadphaseProxy* other : PartnersOf(proxy))
            removeOverlappingPair(proxy, other, dispatcher);
        partners_.erase(proxy);
    }

private:
    // The proxy's partners in the order the broadphase made them, not in the order of their
    // addresses: removals reorder Bullet's pair array, and so the solver's work, so the same
    // scene must remove them alike on every run. The list is reused from call to call.
    const std::vector<btBroadphaseProxy*>& PartnersOf(btBroadphaseProxy* proxy) {
        others_.clear();
        auto it = partners_.find(proxy);
        if (it == partners_.end()) return others_;
        others_.assign(it->second.begin(), it->second.end());
        std::sort(others_.begin(), others_.end(),
                  [](const btBroadphaseProxy* x, const btBroadphaseProxy* y) {
                      return x->m_uniqueId < y->m_uniqueId;
                  });
        return others_;
    }

    void Unlink(btBroadphaseProxy* from, btBroadphaseProxy* to) {
        auto it = partners_.find(from);
        if (it == partners_.end()) return;
        it->second.erase(to);
        if (it->second.empty()) partners_.erase(it);
    }

    std::unordered_map<btBroadphaseProxy*, std::unordered_set<btBroadphaseProxy*>> partners_;
    std::vector<btBroadphaseProxy*> others_;
};

// The dynamics world with one more hook inside each internal step: after the solver and before
// the poses are integrated, every awake body's spin is held to its limit, so a contact that
// spun a body up cannot carry it through the floor with that spin. The awake bodies are listed
// once there, in the pass Bullet would make over every moving body to integrate them, and the
// list (`active`) serves the rest of the step. Bullet finds a body in its list of moving bodies
// by a linear search on removal; this world also keeps each one's place, removing it the same
// way (the last one takes its place) at once.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void (*beforeIntegrate)(void* user) = nullptr;
    void* beforeIntegrateUser = nullptr;
    std::vector<btRigidBody*> active; // awake moving bodies of the last integration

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

    // Objects waiting to enter, in the order they arrived, each with its broadphase filter.
    struct Entry {
        btCollisionObject* object = nullptr;
        btRigidBody* body = nullptr; // the same object when it is a rigid body
        int group = 0, mask = 0;
    };

    // Puts a batch of objects into the world. They enter Bullet's tree of bounds in the
    // bit-reversed order of their arrival, each far from the last, so that the tree stays
    // balanced (neighbours entering one after another grow it lopsided, and each entry then
    // costs the depth of the scene); a large batch finds its pairs in one sweep of the tree at
    // the next step instead of one search per entry. The world's lists keep the order of
    // arrival, which is the order the objects lie in memory, for the passes of every step.
    void AddBatch(const std::vector<Entry>& entries, btDbvtBroadphase& tree) {
        if (entries.empty()) return;
        const int firstObject = m_collisionObjects.size();
        const int firstBody = m_nonStaticRigidBodies.size();
        m_collisionObjects.reserve(firstObject + static_cast<int>(entries.size()));
        m_nonStaticRigidBodies.reserve(firstBody + static_cast<int>(entries.size()));
        places_.reserve(places_.size() + entries.size());
        if (entries.size() >= kSweepBatch) {
            tree.m_deferedcollide = true;
            sweepPending_ = true;
        }
        std::uint32_t bits = 0;
        while ((std::size_t{1} << bits) < entries.size())
            ++bits;
        for (std::size_t k = 0; k < (std::size_t{1} << bits); ++k) {
            std::size_t at = 0;
            for (std::uint32_t i = 0; i < bits; ++i)
                at |= ((k >> i) & 1u) << (bits - 1 - i);
            if (at >= entries.size()) continue;
            const Entry& e = entries[at];
            if (e.body)
                addRigidBody(e.body, e.group, e.mask);
            else
                addCollisionObject(e.object, e.group, e.mask);
        }
        // Back to the order of arrival.
        int o = firstObject, b = firstBody;
        for (const Entry& e : entries) {
            m_collisionObjects[o] = e.object;
            e.object->setWorldArrayIndex(o++);
            if (e.body && !e.body->isStaticObject() && e.body->getCollisionShape()) {
                m_nonStaticRigidBodies[b] = e.body;
                places_[e.body] = b++;
            }
        }
    }

    // After a step, pairs are found again as each object enters or moves.
    void EndSweep(btDbvtBroadphase& tree) {
        if (!sweepPending_) return;
        tree.m_deferedcollide = false;
        sweepPending_ = false;
    }

protected:
    // Bullet damps and predicts every moving body, asleep or not; a sleeping body has no
    // velocity (Bullet zeroes it when the body falls asleep, and every call that gives it one
    // wakes it), so its prediction is its pose and the pass skips it. Damping at zero (the
    // world damps with its own drag) leaves velocities as they are, and is skipped too.
    void predictUnconstraintMotion(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            if (body->getLinearDamping() != 0 || body->getAngularDamping() != 0)
                body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
    }
    void integrateTransforms(btScalar timeStep) override {
        active.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
            if (m_nonStaticRigidBodies[i]->isActive()) active.push_back(m_nonStaticRigidBodies[i]);
        if (beforeIntegrate) beforeIntegrate(beforeIntegrateUser);
        if (m_applySpeculativeContactRestitution)
            btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        else if (!active.empty())
            integrateTransformsInternal(active.data(), static_cast<int>(active.size()), timeStep);
    }

private:
    void Placed(btRigidBody* body, int before) {
        if (m_nonStaticRigidBodies.size() > before) places_[body] = before;
    }

    static constexpr std::size_t kSweepBatch = 1024;
    std::unordered_map<const btRigidBody*, int> places_;
    bool sweepPending_ = false;
};

// Messages of calls that name a removed body or shape, or give a pose that cannot be used.
inline constexpr const char* kDeadBody = " is not a live body";
// "<op>: pose is not finite or has a zero rotation". Built out of line: g++ 12 warns falsely
// (-Warray-bounds) on a literal-plus-string concatenation inlined into the callers.
std::string BadPose(const char* op);
inline constexpr const char* kDeadShape = " is not a live shape";

} // namespace physics_detail

} // namespace gloam
