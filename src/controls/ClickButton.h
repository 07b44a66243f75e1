// A button held by the mouse: pressed by button 0 going down inside the rectangle, released
// by button 0 going up anywhere.
#pragma once

#include "controls/AbstractButton.h"

namespace gloam {

class ClickButton : public AbstractButton {
public:
    void Update() override;

private:
    bool pressed = false; // the mouse holds the button
};

} // namespace gloam
