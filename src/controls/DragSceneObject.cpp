// Grab and drag through the main camera.
#include "controls/DragSceneObject.h"

#include "host/Camera.h"
#include "kits/touch/VirtualButton.h"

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
    if (!cam) return;
    // The pointer that drags: the mouse while its button is held, else the first touch.
    const Input& in = world().input();
    const Touch* finger = touch::TouchInput::FirstTouch(world());
    const Vec2 at = in.GetMouseButton(0) || !finger ? in.mousePosition() : finger->position;
    transform().SetPosition(cam->ScreenToWorldPoint(Vec3(at.x, at.y, screenPoint.z)));
}

} // namespace gloam
