// The engine's retained-UI dropdown: a list of text options, the selected index, and a
// value-changed event fired when the selection changes (by the player or the input script).
#pragma once

#include "host/Button.h"

#include <functional>
#include <string>
#include <vector>

namespace gloam {

class Dropdown : public Behaviour {
    GLOAM_COMPONENT(Dropdown)
public:
    struct OptionData {
        std::string text;
        void Visit(SettingsVisitor& v);
    };
    using Listener = std::function<void(int)>;
    using ListenerId = int;

    std::vector<OptionData> options;
    int value = 0; // the selected option's index
    bool interactable = true;
    // Scene bindings run after the listeners, with the new index as text.
    std::vector<Binding> onValueChanged;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    void ClearOptions() { options.clear(); }
    void AddOption(std::string text) { options.push_back({std::move(text)}); }
    // The selected option's text; empty when the index is outside the options.
    std::string SelectedText() const;
    // Selects `index` (clamped to the options); when it differs from the current selection the
    // value-changed event fires. Answers whether it changed.
    bool SetValue(int index);
    // The player's pick: as SetValue, refused while the control is inactive or not interactable.
    bool Select(int index);

    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);

private:
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    ListenerId nextListener_ = 1;
};

} // namespace gloam
