// A button of the canvas response menu: its response's text, and the pick on "OnClick".
#pragma once

#include "host/Object.h"

#include <string>

namespace gloam::talkwork {

class ResponseMenu;

class ResponseButton : public Behaviour {
    GLOAM_COMPONENT(ResponseButton)
public:
    std::string text; // the response's text, set by the menu

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

    void Setup(ResponseMenu& menu, int index, std::string responseText);
    int responseIndex() const { return index_; }
    void OnClick();

private:
    Ref<ResponseMenu> menu_;
    int index_ = -1;
};

} // namespace gloam::talkwork
