// A button of the canvas response menu: its response's text, and the pick on "OnClick".
#pragma once

#include "host/Button.h"

#include <string>
#include <vector>

namespace gloam::talkwork {

class ResponseMenu;
struct FormattedText;

class ResponseButton : public Behaviour, public TextControl {
    GLOAM_COMPONENT(ResponseButton)
public:
    std::string text; // the response's text, set by the menu

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

    void Setup(ResponseMenu& menu, int index, const FormattedText& responseText);
    int responseIndex() const { return index_; }
    void OnClick();
    // The response's emphasis marks, while `text` is the response's.
    std::span<const GuiTextSpan> TextSpans() const override;
    const std::string& ShownText() const override { return text; }
    Role TextRole() const override { return Role::Response; }

private:
    Ref<ResponseMenu> menu_;
    int index_ = -1;
    std::string spansText_; // the text `spans_` belong to
    std::vector<GuiTextSpan> spans_;
};

} // namespace gloam::talkwork
