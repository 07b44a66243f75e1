// Input state: buttons, the mouse, touches and the one-frame flags.
#include "host/Input.h"

namespace gloam {

bool Input::GetButton(std::string_view name) const {
    auto it = buttons_.find(std::string(name));
    return it != buttons_.end() && it->second.held;
}
bool Input::GetButtonDown(std::string_view name) const {
    auto it = buttons_.find(std::string(name));
    return it != buttons_.end() && it->second.down;
}
bool Input::GetButtonUp(std::string_view name) const {
    auto it = buttons_.find(std::string(name));
    return it != buttons_.end() && it->second.up;
}
void Input::Press(std::string_view name) {
    Button& b = buttons_[std::string(name)];
    b.releaseNext = false; // pressed again before its release was seen: one longer press
    if (!b.held) b.down = true;
    b.held = true;
}
void Input::Release(std::string_view name) {
    Button& b = buttons_[std::string(name)];
    if (b.held && b.down) {
        b.releaseNext = true; // pressed this frame: held for it, released with the next
        return;
    }
    if (b.held) b.up = true;
    b.held = false;
}
void Input::SetMouseButton(int b, bool down) {
    if (b < 0 || b >= 3) return;
    if (down) {
        mouseUpNext_[b] = false;
        if (!mouse_[b]) mouseDown_[b] = true;
        mouse_[b] = true;
        return;
    }
    if (mouse_[b] && mouseDown_[b]) {
        mouseUpNext_[b] = true; // a click quicker than a frame: down for this one, up next
        return;
    }
    if (mouse_[b]) mouseUp_[b] = true;
    mouse_[b] = false;
}
void Input::SetTouch(const Touch& t) {
    for (auto& existing : touches_)
        if (existing.fingerId == t.fingerId) {
            Touch n = t;
            n.deltaPosition = existing.deltaPosition + (t.position - existing.position);
            if (existing.phase == TouchPhase::Began) {
                // Begun this frame: every reader of the frame sees it begin. A move only
                // carries it along; an end waits for the next frame.
                if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
                    endsNext_.emplace_back(t.fingerId, t.phase);
                n.phase = TouchPhase::Began;
            } else if (existing.phase == TouchPhase::Moved && t.phase == TouchPhase::Stationary) {
                n.phase = TouchPhase::Moved;
            }
            existing = n;
            return;
        }
    touches_.push_back(t);
}
void Input::SetGuiPress(bool down) {
    if (down && !guiPress_) guiPressDown_ = true;
    if (!down && guiPress_) guiPressUp_ = true;
    guiPress_ = down;
}
void Input::PressNextFrame(std::string_view name) {
    queued_.emplace_back(name, true);
}

void Input::ReleaseNextFrame(std::string_view name) {
    queued_.emplace_back(name, false);
}

void Input::NewFrame() {
    for (auto& [name, b] : buttons_)
        b.down = b.up = false;
    guiPressDown_ = guiPressUp_ = false;
    for (int i = 0; i < 3; ++i)
        mouseDown_[i] = mouseUp_[i] = false;
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved)
            t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vec2(0);
    }
    // The ends of presses that began and ended within the last frame.
    for (auto& [name, b] : buttons_)
        if (b.releaseNext) {
            b.releaseNext = false;
            b.held = false;
            b.up = true;
        }
    for (int i = 0; i < 3; ++i)
        if (mouseUpNext_[i]) {
            mouseUpNext_[i] = mouse_[i] = false;
            mouseUp_[i] = true;
        }
    for (auto [id, phase] : endsNext_)
        for (auto& t : touches_)
            if (t.fingerId == id) t.phase = phase;
    endsNext_.clear();
    std::vector<std::pair<std::string, bool>> queued;
    queued.swap(queued_);
    for (auto& [name, press] : queued)
        press ? Press(name) : Release(name);
}

} // namespace gloam
