// An on-screen button's link to the touch-input layer: the virtual button it presses and
// releases, and the screen rectangle it answers in (pixels, origin bottom left).
#pragma once

#include "host/GUITexture.h"
#include "kits/touch/VirtualButton.h"

#include <memory>

namespace gloam {

class AbstractButton {
public:
    virtual ~AbstractButton() = default;

    // Makes and registers a fresh virtual button, and keeps the rectangle.
    void Enable(World& world, const std::string& name, bool pairWithInputManager, const Rect& rect);
    // Unregisters the virtual button's name.
    void Disable();
    // Called once per frame by the owner.
    virtual void Update() = 0;
    // Whether the virtual button is held now.
    bool held() const { return m_Button && m_Button->GetButton(); }

protected:
    World* m_World = nullptr;
    std::unique_ptr<touch::VirtualButton> m_Button;
    Rect m_Rect;
};

} // namespace gloam
