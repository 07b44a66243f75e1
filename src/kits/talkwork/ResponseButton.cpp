// Response buttons.
#include "kits/talkwork/ResponseButton.h"

#include "kits/talkwork/FormattedText.h"
#include "kits/talkwork/ResponseMenu.h"

namespace gloam::talkwork {

// Ties a button to one entry of a response menu: Setup stores the menu, the index and the text,
// and OnClick passes the index back to the menu's Choose.
void ResponseButton::Visit(SettingsVisitor& v) {
    v("text", text, {"the response's text; the menu sets it"});
}

const OpTable& ResponseButton::Ops() const {
    static const OpTable table{Bind("OnClick", &ResponseButton::OnClick)};
    return table;
}

void ResponseButton::Setup(ResponseMenu& menu, int index, const FormattedText& responseText) {
    menu_ = &menu;
    index_ = index;
    text = responseText.text;
    spansText_ = text;
    spans_ = EmphasisSpans(responseText);
}

std::span<const GuiTextSpan> ResponseButton::TextSpans() const {
    // The spans were built for the text Setup stored. Once `text` has been changed they could mark
    // the wrong characters, so none are given.
    if (text != spansText_) return {};
    return spans_;
}

void ResponseButton::OnClick() {
    if (ResponseMenu* menu = menu_.Get()) menu->Choose(index_);
}

} // namespace gloam::talkwork
