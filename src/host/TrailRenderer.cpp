// Trail points, recorded at the end of each frame once everything has moved.
#include "host/TrailRenderer.h"

#include "host/World.h"

namespace gloam {

TrailRenderer::TrailRenderer() {
    material_.onChange = [this](std::string_view property) {
        if (property != "_TintColor" || !world().trace().On()) return;
        world().trace().Emit(
            "trail", {{"obj", gameObject().Path()}, {"alpha", material_.GetColor("_TintColor").a}});
    };
}

void TrailRenderer::Visit(SettingsVisitor& v) {
    Renderer::Visit(v);
    v("time", time);
    v("startWidth", startWidth);
    v("endWidth", endWidth);
    v("minVertexDistance", minVertexDistance);
    v("material", material_);
}

void TrailRenderer::Update() {
    if (recordQueued_) return;
    recordQueued_ = true;
    world().AtFrameEnd(*this, [this] { Record(); });
}

void TrailRenderer::Record() {
    recordQueued_ = false;
    const double now = world().time().time;
    while (!points_.empty() && now - points_.front().time > time)
        points_.pop_front();
    const Vec3 p = transform().position();
    if (points_.empty() || Distance(points_.back().position, p) >= minVertexDistance)
        points_.push_back({p, now});
    else
        points_.back().time = now;
}

} // namespace gloam
