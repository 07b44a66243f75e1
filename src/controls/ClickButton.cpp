// The mouse rules of an on-screen button.
#include "controls/ClickButton.h"

namespace gloam {

void ClickButton::Update() {
    if (!m_World || !m_Button) return;
    const Input& in = m_World->input();
    if (m_Rect.Contains(in.mousePosition()) && in.GetMouseButtonDown(0) && !pressed) {
        pressed = true;
        m_Button->Pressed();
    } else if (in.GetMouseButtonUp(0) && pressed) {
        pressed = false;
        m_Button->Released();
    }
}

} // namespace gloam
