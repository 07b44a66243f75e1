// The immediate-mode GUI response menu.
#include "kits/talkwork/GuiResponseMenu.h"

#include "host/Gui.h"
#include "host/World.h"

namespace gloam::talkwork {

void GuiResponseMenu::Visit(SettingsVisitor& v) {
    v("position", position);
    v("buttonSize", buttonSize);
    v("spacing", spacing);
}

void GuiResponseMenu::OnGUI() {
    if (!shown_) return;
    Gui& gui = world().gui();
    for (size_t i = 0; i < responses_.size(); ++i) {
        const GuiRect r{position.x, position.y + static_cast<float>(i) * (buttonSize.y + spacing),
                        buttonSize.x, buttonSize.y};
        // The pick ends the menu, so the buttons below it are not drawn in this pass.
        if (gui.Button(r, responses_[i].formattedText.text) && Choose(static_cast<int>(i))) return;
    }
}

} // namespace gloam::talkwork
