// Physics world: ray casts and overlap queries.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

using namespace physics_detail;

// Closest hit along a ray: the broadphase yields the candidate objects and each shape is
// intersected exactly in its own frame. Rays starting inside a shape pass out of it.
struct PhysicsWorld::Impl::RayQuery : btBroadphaseRayCallback {
    // The direction must have unit length, so that the length, m_lambda_max and the hit values are
    // all distances in world units. `best` starts at the full reach and shrinks to the closest hit
    // so far.
    RayQuery(const Impl& impl, const btVector3& origin, const btVector3& direction, float length,
             std::uint32_t layerMask, bool withTriggers)
        : owner(impl), from(origin), dir(direction), best(length), mask(layerMask),
          hitTriggers(withTriggers) {
        // The broadphase's box test multiplies by these inverses; a zero component gets
        // BT_LARGE_FLOAT in place of a division by zero.
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0.0f ? BT_LARGE_FLOAT : 1.0f / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = length;
    }

    // Candidates arrive in no promised order of distance, so each one is tested and `best`
    // decides. Returning true moves on to the next candidate.
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The user index holds layer bits: a single bit for a shape's own object, the union over
        // its solids for a body. A body without solids has 0 and drops out here, so its
        // placeholder shape is never hit.
        if ((static_cast<std::uint32_t>(obj->getUserIndex()) & mask) == 0) return true;
        if (!hitTriggers && (obj->getUserIndex2() & kTriggerObject)) return true;
        if (obj->getUserIndex2() & kBodyObject) {
            const auto* b = static_cast<const BodyRec*>(obj->getUserPointer());
            if (b->compound) {
                // The union can pass on a layer that only some of the solids have, so the mask is
                // tested again for each child. Child i belongs to solids[i], because RebuildBody
                // adds the children in the order of that list.
                for (int i = 0; i < b->compound->getNumChildShapes(); ++i) {
                    const std::uint32_t slot = b->solids[static_cast<std::size_t>(i)];
                    if (mask & (1u << owner.shapes[slot]->layer))
                        Test(*b->compound->getChildShape(i),
                             obj->getWorldTransform() * b->compound->getChildTransform(i), slot);
                }
                return true;
            }
        }
        const std::uint32_t slot = owner.Resolve(obj, -1);
        if (slot != kNone) Test(*obj->getCollisionShape(), obj->getWorldTransform(), slot);
        return true;
    }

    void Test(const btCollisionShape& shape, const btTransform& t, std::uint32_t slot) {
        // The ray is brought into the shape's frame. A vector times the basis multiplies by its
        // transpose, which undoes the rotation; lengths are kept, so local hit distances compare
        // directly with `best`.
        const btVector3 o = t.invXform(from);
        const btVector3 d = dir * t.getBasis();
        float hit = 0.0f;
        btVector3 n;
        bool found = false;
        switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            found = RayBox(o, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(),
                           hit, n);
            break;
        case SPHERE_SHAPE_PROXYTYPE:
            found = RaySphere(o, d, static_cast<const btSphereShape&>(shape).getRadius(), hit, n);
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
        // A hit at exactly the full reach still counts, and of two equal distances the later
        // candidate wins.
        if (found && hit <= best) {
            best = hit;
            hitShape = slot;
            normal = t.getBasis() * n;
        }
    }

    // Solves |o + t*d| = r for a unit d and takes the nearer root. From o = (-5, 0, 0) along +x
    // with r = 1: b = -5, c = 24, disc = 1, so t = 4 and n = (-1, 0, 0).
    static bool RaySphere(const btVector3& o, const btVector3& d, float r, float& t, btVector3& n) {
        const float b = o.dot(d);
        const float c = o.length2() - r * r;
        if (c <= 0.0f || b > 0.0f) return false; // inside, or moving away
        const float disc = b * b - c;
        if (disc < 0.0f) return false;
        t = -b - std::sqrt(disc);
        // A ball of zero radius has no surface direction, so its normal points back along the ray.
        n = r > 0.0f ? (o + d * t) / r : -d;
        return true;
    }

    // Clips the ray against three pairs of faces; it is in the box from the last entry to the
    // first exit. With half extents of 1, from (-3, 0, 0) along +x, the x faces give 2 and 4 and
    // the other axes no limit, so t = 2 with normal -x.
    static bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, float& t,
                       btVector3& n) {
        float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
        int axis = -1;
        for (int i = 0; i < 3; ++i) {
            // The ray runs parallel to these faces: it either misses for good or is never limited
            // by them, and the division is avoided.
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
        // A box wholly behind the origin is also rejected here, by its negative entry distance.
        if (axis < 0 || enter > leave || enter < 0.0f) return false; // miss, or inside
        t = enter;
        n = btVector3(0, 0, 0);
        n[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
        return true;
    }

    // The capsule is the union of a cylinder along `axis` and two end balls; from outside,
    // the first entry into the union is the first entry into any of them.
    static bool RayCapsule(const btVector3& o, const btVector3& d, int axis, float half, float r,
                           float& t, btVector3& n) {
        btVector3 onAxis(0, 0, 0);
        // The nearest point of the capsule's inner segment; being within r of it means being
        // inside.
        onAxis[axis] = std::clamp(o[axis], -half, half);
        if ((o - onAxis).length2() <= r * r) return false; // inside
        bool found = false;
        btVector3 op = o, dp = d;
        op[axis] = 0.0f;
        dp[axis] = 0.0f;
        // Dropping the axis component leaves a circle test in the plane across it. dp is shorter
        // than 1 for a slanted ray, hence the `a` terms, yet tc still measures distance along the
        // full ray. When `a` is near zero the ray runs along the axis and only the end balls can
        // be hit.
        const float a = dp.length2();
        if (a > 1.0e-12f) {
            const float b = op.dot(dp);
            const float c = op.length2() - r * r;
            const float disc = b * b - a * c;
            if (disc >= 0.0f) {
                const float tc = (-b - std::sqrt(disc)) / a;
                const float along = o[axis] + d[axis] * tc;
                // Past the straight part the infinite cylinder is not the capsule's surface; the
                // end balls decide there.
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

struct PhysicsWorld::Impl::OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const Impl& impl, const btCollisionObject& query, std::uint32_t layerMask,
                    bool withTriggers)
        : owner(impl), probe(query), mask(layerMask), hitTriggers(withTriggers) {}

    // Replaces Bullet's group and mask test, so only layers and the trigger setting choose the
    // candidates.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj == &probe) return false;
        if ((static_cast<std::uint32_t>(obj->getUserIndex()) & mask) == 0) return false;
        return hitTriggers || (obj->getUserIndex2() & kTriggerObject) == 0;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                             int index0, const btCollisionObjectWrapper* w1, int,
                             int index1) override {
        // Bullet also reports points where the shapes are still slightly apart; a positive
        // distance is a gap, a negative one penetration.
        if (cp.getDistance() > kTouchDistance) return 0;
        const bool probeFirst = w0->getCollisionObject() == &probe;
        const btCollisionObject* other =
            probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        // The probe may come on either side of the pair, and the child index must be taken from
        // the other object's side.
        const std::uint32_t slot = owner.Resolve(other, probeFirst ? index1 : index0);
        // needsCollision saw only the body's combined layers. A body with solids on layers 2 and 5
        // passes a mask of 4, but its layer 5 solid must be left out here.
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

// ----- queries

std::optional<RayHit> PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, std::uint32_t layerMask,
                                            bool hitTriggers) const {
    Impl& w = *m_impl;
    // Bodies and shapes added since the last batch are not in the broadphase yet, and the ray
    // would pass through them.
    w.AddWaiting();
    // Written as a negated comparison so that a NaN distance is refused too.
    if (layerMask == 0 || !Finite(origin) || !Finite(direction) || !(maxDistance > 0.0f))
        return std::nullopt;
    const float length = glm::length(direction);
    if (!(length > 1.0e-12f)) return std::nullopt;
    const glm::vec3 dir = direction / length;
    const float reach = std::min(maxDistance, kMaxRayLength);
    const btVector3 from = ToBt(origin);
    // The query and the broadphase get the same capped reach, so an infinite maxDistance is
    // allowed.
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
    w.AddWaiting();
    if (layerMask == 0 || !Finite(center) || !Finite(radius) || radius < 0.0f) return {};
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Impl::OverlapCallback cb(w, probe, layerMask, hitTriggers);
    w.world.contactTest(&probe, cb);
    // A shape can report several contact points, and std::unique drops only neighbouring
    // duplicates, so the ids are sorted first.
    std::sort(cb.found.begin(), cb.found.end());
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    return cb.found;
}

} // namespace gloam
