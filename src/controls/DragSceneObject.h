// Lets the player drag its object with the pointer (the mouse, or a finger: the touch layer's
// first touch): the object's centre follows it at the depth from the camera it had when it
// was grabbed.
#pragma once

#include "host/World.h"

namespace gloam {

class DragSceneObject : public Behaviour {
    GLOAM_COMPONENT(DragSceneObject)
public:
    void OnMouseDown() override;
    void OnMouseDrag() override;

private:
    Vec3 screenPoint{0}; // x, y in pixels and z the depth at the grab
};

} // namespace gloam
