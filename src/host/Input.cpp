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
    if (!b.held) b.down = true;
    b.held = true;
}
void Input::Release(std::string_view name) {
    Button& b = buttons_[std::string(name)];
    if (b.held) b.up = true;
    b.held = false;
}
void Input::SetMouseButton(int b, bool down) {
    if (b < 0 || b >= 3) return;
    if (down && !mouse_[b]) mouseDown_[b] = true;
    if (!down && mouse_[b]) mouseUp_[b] = true;
    mouse_[b] = down;
}
void Input::SetTouch(const Touch& t) {
    for (auto& existing : touches_)
        if (existing.fingerId == t.fingerId) {
            Touch n = t;
            n.deltaPosition = t.position - existing.position;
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
    std::vector<std::pair<std::string, bool>> queued;
    queued.swap(queued_);
    for (auto& [name, press] : queued)
        press ? Press(name) : Release(name);
}

} // namespace gloam
