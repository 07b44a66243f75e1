// Trail points, recorded at the end of each frame once everything has moved.
#include "host/TrailRenderer.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

TrailRenderer::TrailRenderer() {
    // Tests the property and the trace first, so other changes, or a trace without sinks, cost
    // neither a path nor a colour lookup.
    material_.onChange = [this](std::string_view property) {
        if (property != "_TintColor" || !world().trace().On()) return;
        world().trace().Emit(
            "trail", {{"obj", gameObject().Path()}, {"alpha", material_.GetColor("_TintColor").a}});
    };
}

void TrailRenderer::Visit(SettingsVisitor& v) {
    Renderer::Visit(v);
    v("time", time, {"how long a point of the trail stays", "s"});
    v("startWidth", startWidth, {"width at the newest point", "m"});
    v("endWidth", endWidth, {"width at the oldest point", "m"});
    v("minVertexDistance", minVertexDistance,
      {"the object moves this far before the trail records a point", "m"});
    v("material", material_, {"the trail's material and its colours"});
}

void TrailRenderer::Require(Requirements& r) const {
    r.Above("time", time, 0, "points would vanish as they are made");
    r.AtLeast("startWidth", startWidth, 0, "a trail cannot be narrower than none");
    r.AtLeast("endWidth", endWidth, 0, "a trail cannot be narrower than none");
    r.AtLeast("minVertexDistance", minVertexDistance, 0, "it is a distance");
}

// Only queues the recording: a position read here would miss moves made by components that update
// later. The flag keeps one Record pending at most.
void TrailRenderer::Update() {
    if (recordQueued_) return;
    recordQueued_ = true;
    world().AtFrameEnd(*this, [this] { Record(); });
}

void TrailRenderer::Record() {
    recordQueued_ = false;
    const double now = world().time().time;
    // Points stand oldest first, so the loop can stop at the first one young enough. With time 5
    // and now 12, points from before 7 go.
    while (!points_.empty() && now - points_.front().time > time)
        points_.pop_front();
    const Vec3 p = transform().position();
    // Below the minimum distance the newest point only gets a new time, so an object at rest keeps
    // one point alive instead of piling up copies.
    if (points_.empty() || Distance(points_.back().position, p) >= minVertexDistance)
        points_.push_back({p, now});
    else
        points_.back().time = now;
}

} // namespace gloam
