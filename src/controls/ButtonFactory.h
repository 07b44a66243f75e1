// Picks the on-screen button implementation for the platform: touches and the mouse on a
// phone (the only platform the game ships on).
#pragma once

#include "controls/AbstractButton.h"

#include <memory>

namespace gloam {

class ButtonFactory {
public:
    static std::unique_ptr<AbstractButton> GetPlatformSpecificButtonImplementation();
};

} // namespace gloam
