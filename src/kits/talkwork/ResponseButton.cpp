// Response buttons.
#include "kits/talkwork/ResponseButton.h"

#include "kits/talkwork/ResponseMenu.h"

namespace gloam::talkwork {

void ResponseButton::Visit(SettingsVisitor& v) {
    v("text", text, {"the response's text; the menu sets it"});
}

const OpTable& ResponseButton::Ops() const {
    static const OpTable table{Bind("OnClick", &ResponseButton::OnClick)};
    return table;
}

void ResponseButton::Setup(ResponseMenu& menu, int index, std::string responseText) {
    menu_ = &menu;
    index_ = index;
    text = std::move(responseText);
}

void ResponseButton::OnClick() {
    if (ResponseMenu* menu = menu_.Get()) menu->Choose(index_);
}

} // namespace gloam::talkwork
