// Physics world: ray casts and overlap queries.
#include "engine/physics/PhysicsWorldImpl.h"

namespace gloam {

// ----- queries

std::optional<RayHit> PhysicsWorld::Raycast(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, std::uint32_t layerMask,
                                            bool hitTriggers) const {
    Impl& w = *m_impl;
    w.AddWaiting();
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
    w.AddWaiting();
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
