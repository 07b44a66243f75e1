// Touch, mouse and keyboard through emscripten's HTML5 callbacks.
#include "web/WebInput.h"

#include "engine/Engine.h"
#include "host/World.h"
#include "render/GuiRenderer.h"

#include <cstring>
#include <emscripten/html5.h>

namespace gloam::web {

using json = nlohmann::json;

// Each callback gets back, as `user`, the WebInput passed at registration, so that object has to
// outlive the listeners. The callbacks call its private methods, which the friend declaration in
// the header allows.
struct WebInputEvents {
    static EM_BOOL Touch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto& in = *static_cast<WebInput*>(user);
        in.Gesture();
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            // The event also lists fingers that did not change. Passing those on would, for
            // instance, end a resting finger when another one lifts.
            if (!t.isChanged) continue;
            in.Touch(type, t.identifier, in.ToFrame(t.targetX, t.targetY));
        }
        return EM_TRUE; // no scrolling, zooming or mouse events made up from the touch
    }
    static EM_BOOL Mouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto& in = *static_cast<WebInput*>(user);
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) in.Gesture();
        in.Mouse(type, e->button, in.ToFrame(e->targetX, e->targetY),
                 static_cast<float>(e->movementX), static_cast<float>(e->movementY));
        return EM_TRUE;
    }
    static EM_BOOL Key(int type, const EmscriptenKeyboardEvent* e, void* user) {
        auto& in = *static_cast<WebInput*>(user);
        in.Gesture();
        in.Key(type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat, e->code);
        // Tab and Escape belong to the game; other keys keep their browser meaning.
        return std::strcmp(e->code, "Tab") == 0 || std::strcmp(e->code, "Escape") == 0;
    }
};

namespace {
constexpr const char* kCanvas = "#canvas";
}

WebInput::WebInput(Engine& engine, render::GuiRenderer& gui)
    : engine_(engine), world_(engine.world()), gui_(gui) {
    emscripten_set_touchstart_callback(kCanvas, this, true, WebInputEvents::Touch);
    emscripten_set_touchmove_callback(kCanvas, this, true, WebInputEvents::Touch);
    emscripten_set_touchend_callback(kCanvas, this, true, WebInputEvents::Touch);
    emscripten_set_touchcancel_callback(kCanvas, this, true, WebInputEvents::Touch);
    emscripten_set_mousedown_callback(kCanvas, this, true, WebInputEvents::Mouse);
    // Release and motion are taken from the whole document, so a press begun on the canvas still
    // ends when the button comes up outside it.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true,
                                    WebInputEvents::Mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, true,
                                      WebInputEvents::Mouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true,
                                    WebInputEvents::Key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, WebInputEvents::Key);
}

WebInput::~WebInput() {
    // The listeners hold a pointer to this object, so they must go with it. The call drops every
    // handler set through the HTML5 API, not just those of this object.
    emscripten_html5_remove_all_event_listeners();
}

void WebInput::SetPlacement(double pixelRatio, float scale, float offsetX, float offsetY) {
    ratio_ = pixelRatio;
    scale_ = scale;
    offX_ = offsetX;
    offY_ = offsetY;
}

Vec2 WebInput::ToFrame(double cssX, double cssY) const {
    // The offset is in device pixels, so it comes off after the ratio and before the scale. With
    // ratio 2, offset 10 and scale 2, a CSS x of 100 gives (200 - 10) / 2 = 95. The scale must not
    // be 0.
    return Vec2((static_cast<float>(cssX * ratio_) - offX_) / scale_,
                (static_cast<float>(cssY * ratio_) - offY_) / scale_);
}

bool WebInput::Looking() {
    EmscriptenPointerlockChangeEvent lock{};
    emscripten_get_pointerlock_status(&lock);
    return lock.isActive && queue.Looking(world_, gui_);
}

void WebInput::Gesture() {
    if (gestured_) return;
    // Set before the callback runs, so a gesture that arrives from within it cannot run it again.
    gestured_ = true;
    if (onFirstGesture) onFirstGesture();
}

void WebInput::Touch(int type, long id, Vec2 at) {
    const bool starts = type == EMSCRIPTEN_EVENT_TOUCHSTART;
    const bool ends = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
    const char* endPhase = type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? "canceled" : "ended";
    if (starts && primary_ < 0) {
        primary_ = id;
        queue.MoveTo(at);
        queue.MouseButton(0, true, false, world_, gui_);
        return;
    }
    if (id == primary_) {
        queue.MoveTo(at);
        if (!ends) return; // the frame's motion goes in with the next frame
        // The length before the release limits the rewrite below to entries this release appends;
        // "touch" entries queued earlier keep their phase.
        const size_t before = queue.queue.size();
        queue.MouseButton(0, false, false, world_, gui_);
        // The pointer's touch ends as the browser ended it.
        for (size_t i = before; i < queue.queue.size(); ++i)
            if (queue.queue[i].first == "touch") queue.queue[i].second["phase"] = endPhase;
        primary_ = -1;
        return;
    }
    // Input coordinates: origin bottom left.
    const json pos = {at.x, static_cast<float>(world_.screen().height) - at.y};
    if (starts) {
        int n = 1;
        // Finds the lowest number no other finger holds. With 1 and 3 held, 1 is taken and 2 is
        // not; the break leaves before ++n, so n stays 2.
        for (bool taken = true; taken; ++n) {
            taken = false;
            for (auto& [browserId, game] : touches_)
                taken = taken || game == n;
            if (!taken) break;
        }
        touches_[id] = n;
    }
    const auto it = touches_.find(id);
    // A move or an end of a finger that was never given a number queues nothing.
    if (it == touches_.end()) return;
    queue.queue.emplace_back("touch", json{{"id", it->second},
                                           {"pos", pos},
                                           {"phase", starts ? "began"
                                                     : ends ? endPhase
                                                            : "moved"}});
    // Erased only after its last entry is queued, which still needs the number; the next finger
    // down may then take it.
    if (ends) touches_.erase(it);
}

void WebInput::Mouse(int type, int button, Vec2 at, float moveX, float moveY) {
    // Read once, before the lock is requested below, so the click that asks for the lock still
    // goes in as an ordinary press at its position.
    const bool looking = Looking();
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        if (looking)
            look += Vec2(moveX, moveY);
        else if (primary_ < 0)
            queue.MoveTo(at);
        return;
    }
    if (primary_ >= 0) return; // a finger is the pointer
    // The browser counts left, middle, right as 0, 1, 2; the queue is given left as 0, right as 1
    // and every other button as 2.
    const int b = button == 0 ? 0 : button == 2 ? 1 : 2;
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    // A scene with a player looks around with the mouse once the page holds the pointer.
    if (down && !looking && queue.Looking(world_, gui_) && b == 0)
        emscripten_request_pointerlock(kCanvas, true);
    if (!looking) queue.MoveTo(at);
    queue.MouseButton(b, down, looking, world_, gui_);
}

void WebInput::Key(bool down, bool repeat, const char* code) {
    const std::string c = code;
    if (c == "KeyW" || c == "ArrowUp") keys.forward = down;
    if (c == "KeyS" || c == "ArrowDown") keys.back = down;
    if (c == "KeyA" || c == "ArrowLeft") keys.left = down;
    if (c == "KeyD" || c == "ArrowRight") keys.right = down;
    if (c == "ShiftLeft" || c == "ShiftRight") keys.run = down;
    // The held flags above may be set again by a repeat without harm. What follows acts on the
    // edge, so holding E queues one "Interact" press.
    if (repeat) return;
    if (c == "KeyE") queue.queue.emplace_back(down ? "press" : "release", "Interact");
    if (!down) return;
    if (c == "F1") debugToggled = !debugToggled;
    if (c == "Tab") {
        queue.TogglePointer();
        emscripten_exit_pointerlock();
    }
}

} // namespace gloam::web
