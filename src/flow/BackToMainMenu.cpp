// The load back to the menu on a click.
#include "flow/BackToMainMenu.h"

namespace gloam {

void BackToMainMenu::Visit(SettingsVisitor& v) {
    v("newSceneName", newSceneName,
      {"name of the scene to load (the main menu); when empty, the click loads nothing"});
}

const OpTable& BackToMainMenu::Ops() const {
    static const OpTable table{Bind("OnClick", &BackToMainMenu::OnClick)};
    return table;
}

void BackToMainMenu::OnClick() {
    if (newSceneName.empty()) return;
    world().scenes().LoadSceneAsync(newSceneName, this);
}

} // namespace gloam
