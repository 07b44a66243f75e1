// A button held by touches as well as the mouse: a touch must begin inside the rectangle to
// press it; it stays held while any touch lies inside and is released in the first frame in
// which none does. The touch part keeps its own flag apart from the mouse part's.
#pragma once

#include "controls/ClickButton.h"

namespace gloam {

class TouchButton : public ClickButton {
public:
    void Update() override;

private:
    bool m_Pressed = false; // a touch holds the button
};

} // namespace gloam
