// The UI kit's label.
#include "kits/widget/WidgetLabel.h"

#include "host/World.h"

namespace gloam::widget {

// Holds a line of text whose version counter rises only when the text really changes, whether code
// or a "SetText" binding sets it.
void WidgetLabel::Visit(SettingsVisitor& v) {
    v("text", text_, {"the text shown; a label localiser reads it as its field name"});
}

const OpTable& WidgetLabel::Ops() const {
    static const OpTable table{Bind("SetText", &WidgetLabel::SetText)};
    return table;
}

void WidgetLabel::SetText(std::string text) {
    // Setting the same text leaves both counter and trace untouched.
    if (text == text_) return;
    text_ = std::move(text);
    ++version_;
    if (world().trace().On())
        world().trace().Emit("label", {{"obj", gameObject().Path()}, {"text", text_}});
}

} // namespace gloam::widget
