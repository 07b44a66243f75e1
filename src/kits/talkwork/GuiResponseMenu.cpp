// The immediate-mode GUI response menu.
#include "kits/talkwork/GuiResponseMenu.h"

namespace gloam::talkwork {

void GuiResponseMenu::Visit(SettingsVisitor& v) {
    v("position", position);
    v("buttonSize", buttonSize);
    v("spacing", spacing);
}

} // namespace gloam::talkwork
