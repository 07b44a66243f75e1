// Perspective mapping between world and screen.
#include "host/Camera.h"

#include "host/Requirements.h"
#include "host/World.h"

#include <cmath>

namespace gloam {

// Maps points between the world and screen pixels through a perspective view. Both directions
// build the same half-angle tangent and aspect from fieldOfView and the screen size, so
// ScreenToWorldPoint undoes WorldToScreenPoint as long as z is passed back unchanged.
// ScreenPointToRay relies on that inverse, and the clip planes take no part in the mapping.
void Camera::Visit(SettingsVisitor& v) {
    v("fieldOfView", fieldOfView, {"vertical field of view", "deg", 1, 179});
    v("nearClipPlane", nearClipPlane, {"nearest distance drawn", "m"});
    v("farClipPlane", farClipPlane, {"farthest distance drawn", "m"});
}

void Camera::Require(Requirements& r) const {
    r.Within("fieldOfView", fieldOfView, 1, 179, "a view narrower or wider shows nothing");
    r.Above("nearClipPlane", nearClipPlane, 0, "the view starts in front of the camera");
    r.Ordered("nearClipPlane", nearClipPlane, "farClipPlane", farClipPlane,
              "nothing lies between them to draw");
}

Camera* Camera::main(World& w) {
    for (Camera* c : w.FindAll<Camera>())
        if (c->isActiveAndEnabled() && c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& p) const {
    const Screen& s = world().screen();
    // Undoing the camera's rotation leaves z as the depth along its view axis. A point behind the
    // camera gets a negative z and mirrored x and y, so callers must look at z.
    const Vec3 local = glm::inverse(transform().rotation()) * (p - transform().position());
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float aspect = static_cast<float>(s.width) / static_cast<float>(std::max(1, s.height));
    // A point level with the camera has no projection; this avoids dividing by zero.
    if (std::fabs(local.z) < 1e-6f) return {0, 0, local.z};
    const float ndcX = local.x / (local.z * tanHalf * aspect);
    const float ndcY = local.y / (local.z * tanHalf);
    // At 60 degrees tanHalf is about 0.577, so a point 10 ahead and 5.77 up has ndcY 1 and lands
    // on the top edge.
    return {(ndcX * 0.5f + 0.5f) * s.width, (ndcY * 0.5f + 0.5f) * s.height, local.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& sp) const {
    const Screen& s = world().screen();
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    const float aspect = static_cast<float>(s.width) / static_cast<float>(std::max(1, s.height));
    const float ndcX = sp.x / std::max(1, s.width) * 2 - 1;
    const float ndcY = sp.y / std::max(1, s.height) * 2 - 1;
    const Vec3 local(ndcX * tanHalf * aspect * sp.z, ndcY * tanHalf * sp.z, sp.z);
    return transform().position() + transform().rotation() * local;
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
    const Vec3 origin = transform().position();
    // Depth 1 serves only to get a direction, which is normalized below.
    const Vec3 far = ScreenToWorldPoint(Vec3(screen, 1));
    return {origin, glm::normalize(far - origin)};
}

} // namespace gloam
