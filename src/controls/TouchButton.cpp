// The touch rules of an on-screen button, after the mouse rules.
#include "controls/TouchButton.h"

namespace gloam {

void TouchButton::Update() {
    ClickButton::Update();
    if (!m_World || !m_Button) return;
    for (const Touch& t : m_World->input().touches()) {
        if (!m_Rect.Contains(t.position)) continue;
        if (m_Pressed) return; // held by a touch inside: nothing more this frame
        if (t.phase == TouchPhase::Began) {
            m_Button->Pressed();
            m_Pressed = true;
            return;
        }
    }
    if (m_Pressed) {
        m_Button->Released();
        m_Pressed = false;
    }
}

} // namespace gloam
