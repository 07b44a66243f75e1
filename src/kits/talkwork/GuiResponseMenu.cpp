// The immediate-mode GUI response menu.
#include "kits/talkwork/GuiResponseMenu.h"

#include "host/Gui.h"
#include "host/Requirements.h"
#include "host/World.h"

namespace gloam::talkwork {

// Draws the responses as a column of buttons and passes a click on to Choose by its index, which
// must match the order of responses_. Nothing is drawn unless the menu is shown.
void GuiResponseMenu::Visit(SettingsVisitor& v) {
    v("position", position, {"top-left corner of the first response on the screen", "px"});
    v("buttonSize", buttonSize, {"width and height of each response's button", "px"});
    v("spacing", spacing, {"gap between two responses", "px"});
}

void GuiResponseMenu::Require(Requirements& r) const {
    r.Above("buttonSize.x", buttonSize.x, 0, "a response button without width cannot be pressed");
    r.Above("buttonSize.y", buttonSize.y, 0, "a response button without height cannot be pressed");
}

void GuiResponseMenu::OnGUI() {
    if (!shown_) return;
    Gui& gui = world().gui();
    for (size_t i = 0; i < responses_.size(); ++i) {
        // Each row lies one button height plus the gap lower: with y 420, height 48 and spacing 8,
        // the third response starts at 420 + 2 * 56 = 532.
        const GuiRect r{position.x, position.y + static_cast<float>(i) * (buttonSize.y + spacing),
                        buttonSize.x, buttonSize.y};
        // The pick ends the menu, so the buttons below it are not drawn in this pass.
        const FormattedText& text = responses_[i].formattedText;
        if (gui.Button(r, text.text, gui.skin.button, EmphasisSpans(text)) &&
            Choose(static_cast<int>(i)))
            return;
    }
}

} // namespace gloam::talkwork
