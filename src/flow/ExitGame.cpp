// Quitting on a click; the engine ends the run after the frame and saves the preferences.
#include "flow/ExitGame.h"

namespace gloam {

const OpTable& ExitGame::Ops() const {
    static const OpTable table{Bind("OnClick", &ExitGame::OnClick)};
    return table;
}

void ExitGame::OnClick() {
    world().app().Quit();
}

} // namespace gloam
