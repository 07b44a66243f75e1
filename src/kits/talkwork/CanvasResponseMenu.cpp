// The canvas response menu: its buttons come and go with each menu.
#include "kits/talkwork/CanvasResponseMenu.h"

#include "host/Requirements.h"
#include "host/World.h"
#include "kits/talkwork/ResponseButton.h"

namespace gloam::talkwork {

// Builds one button per response each time a menu is shown and destroys them when it is hidden or
// replaced. Show runs the base class first, then walks responses_ and gives each button's
// ResponseButton its index, which ties the button to its response. DestroyButtons works from
// instantiatedButtons.
void CanvasResponseMenu::Visit(SettingsVisitor& v) {
    v("buttonTemplate", buttonTemplate,
      {"template of one response's button, holding a ResponseButton; one is made per response"});
    v("buttonContainer", buttonContainer, {"where the buttons are made; none: this object"});
}

void CanvasResponseMenu::Require(Requirements& r) const {
    r.Rule(
        "buttonTemplate set",
        [&] {
            if (buttonTemplate) return std::string();
            return r.Who() +
                   " has no buttonTemplate: no response can be shown; set a template holding "
                   "a ResponseButton";
        },
        "buttonTemplate");
}

void CanvasResponseMenu::DestroyButtons() {
    // A button may already be gone; its Ref then gives null and is skipped.
    for (const Ref<GameObject>& button : instantiatedButtons)
        if (GameObject* b = button.Get()) world().Destroy(*b);
    instantiatedButtons.clear();
}

void CanvasResponseMenu::Show(const Subtitle& subtitle, std::span<const Response> responses,
                              float timeout) {
    // Clears the previous menu's buttons, so a second Show without a Hide does not leave two sets.
    DestroyButtons();
    ResponseMenu::Show(subtitle, responses, timeout);
    if (!buttonTemplate) {
        LogError("CanvasResponseMenu on " + gameObject().Path() +
                 ": no buttonTemplate is set, so no response can be picked; set it to a "
                 "template holding a ResponseButton");
        return;
    }
    Transform* container = buttonContainer.Get() ? buttonContainer.Get() : &transform();
    for (size_t i = 0; i < responses_.size(); ++i) {
        GameObject* button =
            world().scenes().Instantiate(*buttonTemplate, Vec3(0), Identity(), container);
        // A failed copy leaves no gap in the list: without button 1, position 1 holds the button
        // of response 2, whose index in Setup is still 2.
        if (!button) continue;
        button->SetName("Response " + std::to_string(i));
        instantiatedButtons.push_back(button);
        if (auto* rb = button->GetComponentInChildren<ResponseButton>(true))
            rb->Setup(*this, static_cast<int>(i), responses_[i].formattedText);
    }
}

void CanvasResponseMenu::Hide() {
    DestroyButtons();
    ResponseMenu::Hide();
}

} // namespace gloam::talkwork
