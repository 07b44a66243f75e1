// Handing the link to the platform on a click.
#include "flow/OpenURL.h"

namespace gloam {

void OpenURL::Visit(SettingsVisitor& v) {
    v("openURL", openURL, {"the link to open; its value comes only from the scene"});
}

const OpTable& OpenURL::Ops() const {
    static const OpTable table{Bind("OnClick", &OpenURL::OnClick)};
    return table;
}

void OpenURL::OnClick() {
    world().app().OpenURL(openURL);
}

} // namespace gloam
