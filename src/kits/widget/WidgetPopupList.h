// The UI kit's popup list (a drop-down): a list of entries and the selected one. A change of
// the selection runs the change-event list (callbacks added by code, lasting or one-shot, in
// the order added), then the scene's onChange bindings. A list marked as the language
// selection also sets the UI kit's language (WidgetLocalization.h) to the entry picked,
// before any callback runs. Show changes the entry shown without either, so that whoever
// owns what the list stands for can keep it showing the current state; every change of the
// shown entry traces `list` {"obj", "value"}.
#pragma once

#include "host/Button.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::widget {

class WidgetPopupList : public Behaviour, public Selectable {
    GLOAM_COMPONENT(WidgetPopupList)
public:
    std::vector<std::string> items;
    // The selected entry, as authored until a pick changes it.
    std::string value;
    // A pick sets the UI kit's language to the entry's text.
    bool isLanguageSelection = false;
    std::vector<Binding> onChange;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    const OpTable& Ops() const override;

    using Callback = std::function<void()>;
    // Adds to the change-event list; a one-shot callback is removed after it first runs.
    // Answers an id for RemoveOnChange.
    uint64_t AddOnChange(Callback callback, bool oneShot = false);
    void RemoveOnChange(uint64_t id);
    size_t onChangeCount() const { return callbacks_.size(); }

    // Sets the selection; a different value runs the change events.
    void SetValue(std::string newValue);
    // Shows one of the entries as selected, leaving the UI kit's language and the change
    // events alone; any other text is ignored.
    void Show(std::string_view entry);
    // A player's pick: only while the list is active and enabled, and only of one of its
    // entries. Traces `select` {"obj", "value", "taken"}.
    bool Select(std::string_view entry) override;
    std::span<const std::string> Entries() const override { return items; }
    const std::string& SelectedEntry() const override { return value; }
    bool Usable() const override { return isActiveAndEnabled(); }

private:
    void RunChangeEvents();
    void TraceValue();

    struct Entry {
        uint64_t id;
        Callback callback;
        bool oneShot;
    };
    std::vector<Entry> callbacks_;
    uint64_t nextId_ = 1;
};

} // namespace gloam::widget
