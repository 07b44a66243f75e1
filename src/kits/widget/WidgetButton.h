// The UI kit's button: while enabled, a click delivers the named message "OnClick" to every
// component of the button's object and then runs its onClick bindings.
#pragma once

#include "host/Button.h"

#include <vector>

namespace gloam::widget {

class WidgetButton : public Behaviour, public Clickable {
    GLOAM_COMPONENT(WidgetButton)
public:
    // A disabled button takes no clicks.
    bool isEnabled = true;
    std::vector<Binding> onClick;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;
    bool Click() override;
    bool Interactable() const override { return isEnabled; }

    void SetEnabledState(bool on) { isEnabled = on; }
};

} // namespace gloam::widget
