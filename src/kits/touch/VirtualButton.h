// The touch-input layer: named virtual buttons that on-screen controls press and release and
// that any code can read by name. A button registers its name when it is made; a name that is
// taken is refused with a warning and the new button then reaches nobody. A button paired
// with the engine's input also presses and releases the engine button of the same name, so an
// on-screen "Fire1" fires the weapon.
//
// Frames: a press or release recorded in frame N reads as down or up through frame N + 1 (the
// whole of it, for every reader whatever its place in the frame); held reads at once. Paired
// engine buttons follow the same rule (Input::PressNextFrame).
#pragma once

#include "host/World.h"

#include <map>
#include <string>
#include <string_view>

namespace gloam::touch {

class VirtualButton {
public:
    // Makes the button and registers it under `name` (refused when the name is taken).
    VirtualButton(World& world, std::string name, bool pairWithInputManager);
    ~VirtualButton();
    VirtualButton(const VirtualButton&) = delete;
    VirtualButton& operator=(const VirtualButton&) = delete;

    const std::string& name() const { return name_; }
    bool pairedWithInputManager() const { return paired_; }
    // Whether the layer knows this button under its name (false once refused or removed).
    bool registered() const;

    // Held from now on, unless already held (then nothing changes).
    void Pressed();
    // Not held from now on.
    void Released();
    // Unregisters the name (whichever button holds it); a held paired engine button is
    // released so it does not stay down for ever.
    void Remove();

    bool GetButton() const { return held_; }
    bool GetButtonDown() const;
    bool GetButtonUp() const;
    int64_t lastPressedFrame() const { return lastPressedFrame_; }
    int64_t lastReleasedFrame() const { return lastReleasedFrame_; }

private:
    void Trace(bool held) const;

    World& world_;
    std::string name_;
    bool paired_;
    bool held_ = false;
    int64_t lastPressedFrame_ = -5;
    int64_t lastReleasedFrame_ = -5;
};

// The names registered in one world (the world's kit state).
class TouchInput {
public:
    static bool ButtonExists(World& w, std::string_view name);
    static VirtualButton* Find(World& w, std::string_view name);
    // Read by name; false for a name nobody registered.
    static bool GetButton(World& w, std::string_view name);
    static bool GetButtonDown(World& w, std::string_view name);
    static bool GetButtonUp(World& w, std::string_view name);
    // Pressed and released by name (an input script, a test); false for an unknown name.
    static bool SetButtonDown(World& w, std::string_view name);
    static bool SetButtonUp(World& w, std::string_view name);
    // The finger that acts as the pointer, pressing and dragging what it lies on as the mouse
    // does: the earliest begun of the touches on the screen (Input::FirstTouch); nullptr when
    // no finger is down.
    static const Touch* FirstTouch(World& w) { return w.input().FirstTouch(); }

    std::map<std::string, VirtualButton*, std::less<>> buttons;
};

} // namespace gloam::touch
