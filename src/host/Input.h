// Input state as components read it: named buttons, the mouse and touches. The engine (or
// the input script) presses and releases them; down/up flags last one frame. A press that
// ends in the frame it began (a click or tap quicker than a frame) is held, or reads as
// began, for that frame and ends with the next, so every reader sees it exactly once.
#pragma once

#include "host/Math.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gloam {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0};
    Vec2 deltaPosition{0};
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;

    bool GetMouseButton(int b) const { return b >= 0 && b < 3 && mouse_[b]; }
    bool GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouseDown_[b]; }
    bool GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseUp_[b]; }
    Vec2 mousePosition() const { return mousePos_; }
    const std::vector<Touch>& touches() const { return touches_; }
    // The player's look settings: a window's mouse look and a touch look turn by the pointer's
    // move times `lookSensitivity`, and up and down the other way round with `invertLook`.
    float lookSensitivity = 1;
    bool invertLook = false;
    // The touch that stands for the pointer (the GUI's, a drag's): the earliest begun of those
    // on the screen, as touches are kept in the order they began; nullptr when there is none.
    const Touch* FirstTouch() const { return touches_.empty() ? nullptr : &touches_.front(); }

    // Driven by the engine.
    void Press(std::string_view name);
    void Release(std::string_view name);
    // A press or release made in the middle of a frame (an on-screen button) takes effect
    // with the next frame, so every reader of that frame sees its down or up flag.
    void PressNextFrame(std::string_view name);
    void ReleaseNextFrame(std::string_view name);
    void SetMouse(Vec2 pos) { mousePos_ = pos; }
    void SetMouseButton(int b, bool down);
    void SetTouch(const Touch& t);
    // A press of the pointer that the GUI has taken (a window found it on one of the GUI's
    // controls), at the mouse's position. Only the immediate-mode GUI sees it, as mouse button
    // 0: the mouse's buttons and the touches stay as they were, so nothing under the control
    // (an on-screen button, a collider) is pressed through it.
    void SetGuiPress(bool down);
    bool GetGuiPressDown() const { return guiPressDown_; }
    bool GetGuiPressUp() const { return guiPressUp_; }
    void NewFrame(); // clears the one-frame flags and ended touches

    // The touch-input layer's named virtual buttons, reached from outside the game (an input
    // script): the layer installs the handler, which presses (down) or releases the button of
    // that name and answers false for a name it has not registered.
    using VirtualButtonHandler = std::function<bool(std::string_view name, bool down)>;
    void SetVirtualButtonHandler(VirtualButtonHandler h) { virtualButtons_ = std::move(h); }
    bool PressVirtual(std::string_view name, bool down) const {
        return virtualButtons_ && virtualButtons_(name, down);
    }

private:
    struct Button {
        bool held = false, down = false, up = false;
        bool releaseNext = false; // released in the frame it went down
    };
    std::unordered_map<std::string, Button> buttons_;
    Vec2 mousePos_{0};
    bool mouse_[3] = {}, mouseDown_[3] = {}, mouseUp_[3] = {};
    bool mouseUpNext_[3] = {};                         // released in the frame it went down
    std::vector<std::pair<int, TouchPhase>> endsNext_; // touches ended in the frame they began
    bool guiPress_ = false, guiPressDown_ = false, guiPressUp_ = false;
    std::vector<Touch> touches_;
    std::vector<std::pair<std::string, bool>> queued_;
    VirtualButtonHandler virtualButtons_;
};

struct Screen {
    int width = 1280;
    int height = 720;
    bool fullScreen = true;
    int refreshRate = 60; // hertz
};

} // namespace gloam
