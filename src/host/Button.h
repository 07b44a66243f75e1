// The engine's retained-UI button and scene bindings: a click runs the bound operations by
// name, as long as the button is interactable.
#pragma once

#include "host/GuiDraw.h"
#include "host/Object.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

// An operation of a scene object, named in a scene file.
struct Binding {
    Ref<GameObject> target; // none: the binding's own object
    std::string op;
    std::string arg; // passed as text when set
    void Visit(SettingsVisitor& v);
    // Runs the operation; answers the number of components reached.
    int Invoke(GameObject& self) const;
};

// The rules of a list of bindings held by `owner`: each names an operation that a component
// of its target (or of the owner's object) answers.
void RequireBindings(Requirements& r, std::string_view list, const std::vector<Binding>& bindings,
                     const Component& owner);

// Anything the input script's `click` can press.
class Clickable {
public:
    virtual ~Clickable() = default;
    // Answers whether the click was taken.
    virtual bool Click() = 0;
    // Whether a click would be taken now, by its own setting (a window dims one that would not).
    virtual bool Interactable() const = 0;
};

// Anything the input script's `select` can pick an entry of (a popup list).
class Selectable {
public:
    virtual ~Selectable() = default;
    // Picks the entry as a player would; answers false (changing nothing) when the control
    // is not usable or has no such entry.
    virtual bool Select(std::string_view value) = 0;
    // What a window shows of the list: its entries, the selected one, whether it takes picks.
    virtual std::span<const std::string> Entries() const = 0;
    virtual const std::string& SelectedEntry() const = 0;
    virtual bool Usable() const = 0;
};

// The text a control shows, as a window draws it: a label's line, a button's caption.
class TextControl {
public:
    virtual ~TextControl() = default;
    virtual const std::string& ShownText() const = 0;
    // Styled stretches of the text (a response's emphasis marks): byte ranges of the text as it
    // is now, none when the text has changed since they were set. Most texts have none.
    virtual std::span<const GuiTextSpan> TextSpans() const { return {}; }
    // A label stands on its own in a window's column of controls, unless it sits on or under a
    // button, whose caption it then is. A response's text is the caption of its button and
    // marks the screen as asking for the pointer.
    enum class Role { Label, Response };
    virtual Role TextRole() const = 0;
};

class Button : public Behaviour, public Clickable {
    GLOAM_COMPONENT(Button)
public:
    bool interactable = true;
    std::vector<Binding> onClick;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    bool Click() override;
    bool Interactable() const override { return interactable; }
};

} // namespace gloam
