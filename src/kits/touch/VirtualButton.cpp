// Virtual buttons and their registry.
#include "kits/touch/VirtualButton.h"

namespace gloam::touch {

namespace {
TouchInput& Layer(World& w) {
    return w.KitState<TouchInput>();
}
} // namespace

VirtualButton::VirtualButton(World& world, std::string name, bool pairWithInputManager)
    : world_(world), name_(std::move(name)), paired_(pairWithInputManager) {
    // Input scripts press the layer's buttons by name through the engine's input.
    world_.input().SetVirtualButtonHandler([&w = world_](std::string_view n, bool down) {
        // Captures the world and not this button, so the handler still works after the button that
        // set it is gone. The result says whether the name is known.
        return down ? TouchInput::SetButtonDown(w, n) : TouchInput::SetButtonUp(w, n);
    });
    auto& buttons = Layer(world_).buttons;
    if (buttons.count(name_)) {
        world_.log().Warning("There is already a virtual button named " + name_ + " registered.");
        // The refused button can still be pressed and read through its own object, but
        // registered() is false, so it never reaches the engine's input.
        return;
    }
    buttons[name_] = this;
}

VirtualButton::~VirtualButton() {
    // Only its own registration: a refused twin must not take the name from the first.
    auto& buttons = Layer(world_).buttons;
    auto it = buttons.find(name_);
    if (it != buttons.end() && it->second == this) {
        if (held_ && paired_) world_.input().ReleaseNextFrame(name_);
        buttons.erase(it);
    }
}

bool VirtualButton::registered() const {
    auto& buttons = Layer(world_).buttons;
    auto it = buttons.find(name_);
    return it != buttons.end() && it->second == this;
}

void VirtualButton::Trace(bool held) const {
    if (world_.trace().On())
        world_.trace().Emit("button",
                            {{"name", name_}, {"held", held}, {"registered", registered()}});
}

void VirtualButton::Pressed() {
    // A repeated press keeps the first press frame, so GetButtonDown doesn't fire again while the
    // button is held.
    if (held_) return;
    held_ = true;
    lastPressedFrame_ = world_.time().frameCount;
    if (paired_ && registered()) world_.input().PressNextFrame(name_);
    Trace(true);
}

void VirtualButton::Released() {
    // The release frame is recorded even if the button wasn't held, but the engine's button is
    // released only after a real press.
    const bool was = held_;
    held_ = false;
    lastReleasedFrame_ = world_.time().frameCount;
    if (paired_ && was && registered()) world_.input().ReleaseNextFrame(name_);
    Trace(false);
}

void VirtualButton::Remove() {
    auto& buttons = Layer(world_).buttons;
    auto it = buttons.find(name_);
    if (it == buttons.end()) return;
    VirtualButton* owner = it->second;
    // Has to happen before the erase: once unregistered, the owner's own Released no longer
    // reaches the engine.
    if (owner->held_ && owner->paired_) world_.input().ReleaseNextFrame(name_);
    buttons.erase(it);
}

bool VirtualButton::GetButtonDown() const {
    // A press in frame 10 reads as down in frame 11 alone. The starting value of -5 keeps an
    // unpressed button from matching in frame 0, where the comparison is with -1.
    return lastPressedFrame_ == world_.time().frameCount - 1;
}

bool VirtualButton::GetButtonUp() const {
    return lastReleasedFrame_ == world_.time().frameCount - 1;
}

bool TouchInput::ButtonExists(World& w, std::string_view name) {
    return Find(w, name) != nullptr;
}

VirtualButton* TouchInput::Find(World& w, std::string_view name) {
    auto& buttons = Layer(w).buttons;
    // The map's std::less<> lets a string_view be looked up without building a string.
    auto it = buttons.find(name);
    return it == buttons.end() ? nullptr : it->second;
}

bool TouchInput::GetButton(World& w, std::string_view name) {
    VirtualButton* b = Find(w, name);
    return b && b->GetButton();
}

bool TouchInput::GetButtonDown(World& w, std::string_view name) {
    VirtualButton* b = Find(w, name);
    return b && b->GetButtonDown();
}

bool TouchInput::GetButtonUp(World& w, std::string_view name) {
    VirtualButton* b = Find(w, name);
    return b && b->GetButtonUp();
}

bool TouchInput::SetButtonDown(World& w, std::string_view name) {
    VirtualButton* b = Find(w, name);
    if (b) b->Pressed();
    // True means the name is registered, even if the button was already held and nothing changed.
    return b != nullptr;
}

bool TouchInput::SetButtonUp(World& w, std::string_view name) {
    VirtualButton* b = Find(w, name);
    if (b) b->Released();
    return b != nullptr;
}

} // namespace gloam::touch
