// A window's real input on its way into the game: the pointer's moves and presses and the keys'
// presses, queued as input-script events and applied with the next frame, as a script's are.
// A press that lands on a GUI control belongs to the GUI, as a desktop game's UI captures the
// pointer: through its release, wherever the pointer goes meanwhile, the game sees no mouse
// button, touch or "Fire1" of it; the UI kit's controls take it themselves, and the game's
// immediate-mode GUI alone sees it as its left button.
#pragma once

#include "render/GuiRenderer.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace gloam {
class Engine;
}

namespace gloam::render {

class WindowInput {
public:
    using Event = std::pair<std::string, nlohmann::json>;
    // Real input not yet applied: input-script events, and "gui press" / "gui release" for a
    // press the GUI has taken.
    std::vector<Event> queue;

    // Whether the mouse looks around now: in a scene with a player, unless the player freed
    // the pointer (Tab) or the last drawn frame of `gui` shows a GUI that asks for it (a
    // response menu, a list); the pointer goes back to looking when that GUI goes.
    bool Looking(World& world, const GuiRenderer& gui) const;
    // Tab: frees the pointer, or gives it back to looking.
    void TogglePointer() { freedByPlayer_ = !freedByPlayer_; }

    // The pointer for the GUI's next Draw (frame pixels, origin top left); `active` false while
    // the mouse looks around. A left press let go before a Draw saw it shows down for one.
    GuiRenderer::Pointer PointerForDraw(bool active);
    // The pointer moved to `at` (frame pixels, origin top left).
    void MoveTo(Vec2 at) { pointer_.position = at; }
    // A mouse button (0 left, 1 right, 2 middle) went down or up where the pointer is. While
    // the mouse looks around (`looking`), the left button is "Fire1"; otherwise the press goes
    // where the last drawn frame of `gui` puts the pointer. The touch emulated from the left
    // button reaches the on-screen buttons.
    void MouseButton(int button, bool down, bool looking, World& world, const GuiRenderer& gui);
    // Queues the pointer's moves since the last call: the mouse's position, and the emulated
    // touch's while the left button holds it.
    void QueueMotion(World& world, bool looking);
    // Queues what the player did to the UI kit's controls in the last Draws.
    void QueueActions(GuiRenderer& gui);
    // Applies one frame's worth of the queue. A button released, or a touch ended, in the
    // frame it went down waits for the next one (with everything after it), so a click or tap
    // quicker than a frame is still seen down for a frame.
    void ApplyFrame(Engine& engine);

private:
    GuiRenderer::Pointer pointer_;
    Vec2 lastMouse_{-1};
    // Who holds the left button's press: the game, or one of the two GUIs.
    GuiRenderer::PointerTarget held_ = GuiRenderer::PointerTarget::Scene;
    bool pressUnseen_ = false; // a left press no Draw has shown yet
    bool freedByPlayer_ = false;
};

} // namespace gloam::render
