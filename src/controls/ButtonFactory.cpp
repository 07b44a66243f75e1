// The phone's button: touches on top of the mouse.
#include "controls/ButtonFactory.h"

#include "controls/TouchButton.h"

namespace gloam {

std::unique_ptr<AbstractButton> ButtonFactory::GetPlatformSpecificButtonImplementation() {
    return std::make_unique<TouchButton>();
}

} // namespace gloam
