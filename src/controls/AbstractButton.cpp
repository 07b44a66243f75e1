// Registration with the touch-input layer.
#include "controls/AbstractButton.h"

namespace gloam {

void AbstractButton::Enable(World& world, const std::string& name, bool pairWithInputManager,
                            const Rect& rect) {
    m_World = &world;
    m_Button = std::make_unique<touch::VirtualButton>(world, name, pairWithInputManager);
    m_Rect = rect;
}

void AbstractButton::Disable() {
    // Null until the first Enable. The removed button is kept, so m_Button stays set until Enable
    // replaces it.
    if (m_Button) m_Button->Remove();
}

} // namespace gloam
