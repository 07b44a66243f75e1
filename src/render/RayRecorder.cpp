// Ray casts kept in a ring for the debug view.
#include "render/RayRecorder.h"

#include "host/World.h"
#include "host/driver/WorldDriver.h"

namespace gloam::render {

// Puts itself in the world's physics slot, forwards each cast to the service it found there and
// keeps a copy for drawing. The former service is taken before the swap, or casts would come back
// here; the destructor puts it back, so the world must still exist then.
RayRecorder::RayRecorder(World& world) : world_(world), inner_(world.physics()) {
    WorldDriver(world_).SetPhysics(this);
}

RayRecorder::~RayRecorder() {
    WorldDriver(world_).SetPhysics(&inner_);
}

std::optional<RaycastHit> RayRecorder::Raycast(const Vec3& origin, const Vec3& direction,
                                               float maxDistance, LayerMask mask,
                                               bool hitTriggers) {
    auto hit = inner_.Raycast(origin, direction, maxDistance, mask, hitTriggers);
    const float len = glm::length(direction);
    if (len > 0) {
        Ray& r = rays_[next_];
        r.origin = origin;
        // A miss ends at most 100 units out, so an unbounded cast still has a drawable end.
        r.end = hit ? hit->point : origin + direction / len * std::min(maxDistance, 100.0f);
        r.hit = hit.has_value();
        r.frame = world_.time().frameCount;
        next_ = (next_ + 1) % kKept;
        count_ = std::min(count_ + 1, kKept);
    }
    return hit;
}

std::vector<RayRecorder::Ray> RayRecorder::Recent() const {
    std::vector<Ray> out;
    out.reserve(count_);
    // Oldest first: if kKept were 4, after six rays next_ is 2 and the slots read are 2, 3, 0, 1.
    for (size_t i = 0; i < count_; ++i)
        out.push_back(rays_[(next_ + kKept - count_ + i) % kKept]);
    return out;
}

} // namespace gloam::render
