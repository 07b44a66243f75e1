// Grab and drag through the main camera.
#include "controls/DragSceneObject.h"

#include "host/Camera.h"

namespace gloam {

void DragSceneObject::OnMouseDown() {
    Camera* cam = Camera::main(world());
    if (!cam) {
        LogWarning("DragSceneObject on " + gameObject().Path() +
                   " found no main camera; tag an enabled Camera \"MainCamera\"");
        return;
    }
    // Only the depth is used while dragging, so an object grabbed off-centre moves its centre to
    // the pointer.
    screenPoint = cam->WorldToScreenPoint(transform().position());
}

void DragSceneObject::OnMouseDrag() {
    Camera* cam = Camera::main(world());
    // Silent, unlike the grab, because this can run many times during one drag.
    if (!cam) return;
    const Vec2 mouse = world().input().mousePosition();
    transform().SetPosition(cam->ScreenToWorldPoint(Vec3(mouse.x, mouse.y, screenPoint.z)));
}

} // namespace gloam
