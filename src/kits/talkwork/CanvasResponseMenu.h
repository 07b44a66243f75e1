// The canvas response menu: one button object per response, made from a template under a
// container, in the order of the responses. A button may hold a Dropdown.
#pragma once

#include "kits/talkwork/ResponseMenu.h"

#include <vector>

namespace gloam::talkwork {

class CanvasResponseMenu : public ResponseMenu {
    GLOAM_COMPONENT(CanvasResponseMenu)
public:
    const Template* buttonTemplate = nullptr; // holds a ResponseButton
    Ref<Transform> buttonContainer;           // none: this object
    // The buttons made for the menu on screen, in response order.
    std::vector<Ref<GameObject>> instantiatedButtons;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Show(const Subtitle& subtitle, std::span<const Response> responses,
              float timeout) override;
    void Hide() override;

private:
    void DestroyButtons();
};

} // namespace gloam::talkwork
