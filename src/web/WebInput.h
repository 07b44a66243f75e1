// The page's touch, mouse and keyboard events on their way into the game, through the same
// input queue the desktop window fills (render::WindowInput). The first finger down is the
// pointer, as the desktop's left button is: it presses the GUI's controls or, in the scene,
// is touch 0; each further finger is a touch of its own (1, 2, ...), so two fingers on an
// on-screen button press it as the touch kit counts them. A touch the browser cancels ends as
// "canceled". Keys and the mouse work as in the desktop window (the mouse looks around once
// the page holds the pointer lock, which a click asks for).
#pragma once

#include "host/Math.h"
#include "render/PlayerControls.h"
#include "render/WindowInput.h"

#include <functional>
#include <map>

namespace gloam {
class World;
class Engine;
} // namespace gloam

namespace gloam::render {
class GuiRenderer;
}

namespace gloam::web {

class WebInput {
public:
    WebInput(Engine& engine, render::GuiRenderer& gui);
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    // Where the frame is drawn on the canvas: device pixels per CSS pixel, the frame's scale
    // on the canvas and its offset (device pixels), so that events land in frame pixels.
    void SetPlacement(double pixelRatio, float scale, float offsetX, float offsetY);
    // Whether the mouse looks around now (a scene with a player, the pointer locked).
    bool Looking();
    // Runs once, at the first touch, click or key: browsers start sound only then.
    std::function<void()> onFirstGesture;

    render::WindowInput queue;
    render::PlayerControls::Keys keys;
    // Mouse look since the last frame, in pixels (right and down positive).
    Vec2 look{0};
    bool debugToggled = false;

private:
    Vec2 ToFrame(double cssX, double cssY) const;
    void Gesture();
    void Touch(int type, long id, Vec2 at);
    void Mouse(int type, int button, Vec2 at, float moveX, float moveY);
    void Key(bool down, bool repeat, const char* code);
    friend struct WebInputEvents;

    Engine& engine_;
    World& world_;
    render::GuiRenderer& gui_;
    double ratio_ = 1;
    float scale_ = 1, offX_ = 0, offY_ = 0;
    bool gestured_ = false;
    long primary_ = -1;           // the browser's id of the finger that is the pointer
    std::map<long, int> touches_; // the other fingers: browser id -> the game's touch id
};

} // namespace gloam::web
