// The UI kit's label: a line of text on screen. Setting a new text redraws it and traces
// `label` {"obj": path, "text": text}; the window draws `text()` where the object is.
#pragma once

#include "host/Button.h"
#include "host/Object.h"

#include <string>

namespace gloam::widget {

class WidgetLabel : public Behaviour, public TextControl {
    GLOAM_COMPONENT(WidgetLabel)
public:
    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

    const std::string& text() const { return text_; }
    const std::string& ShownText() const override { return text_; }
    Role TextRole() const override { return Role::Label; }
    void SetText(std::string text);
    // Counts the redraws: bumped whenever the text changes.
    uint64_t version() const { return version_; }

private:
    std::string text_; // "text" in scene files: as authored, until something sets it
    uint64_t version_ = 0;
};

} // namespace gloam::widget
