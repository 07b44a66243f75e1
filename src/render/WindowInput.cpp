// The window's input queue and the GUI's hold on the pointer.
#include "render/WindowInput.h"

#include "engine/Engine.h"
#include "engine/InputScript.h"

#include <set>

namespace gloam::render {

using json = nlohmann::json;
using Target = GuiRenderer::PointerTarget;

// Gathers pointer input as script events and replays them once per frame through ApplyFrame.
// MouseButton settles at the press who owns it and remembers that in held_ until the release;
// QueueMotion consults the same owner to decide whether a move is also a touch. PointerForDraw
// gives the GUI its own view of the pointer. Looking requires a Player in the scene, and its
// answer is what callers pass on as `looking`.
bool WindowInput::Looking(World& world, const GuiRenderer& gui) const {
    return world.FindWithTag("Player") && !freedByPlayer_ && !gui.AsksForPointer();
}

void WindowInput::MouseButton(int button, bool down, bool looking, World& world,
                              const GuiRenderer& gui) {
    // A release of a press made before the mouse turned to looking ends that press.
    if (looking && !(button == 0 && !down && pointer_.down)) {
        // While looking, only the left button does anything; the others are dropped.
        if (button == 0) queue.emplace_back(down ? "press" : "release", "Fire1");
        return;
    }
    // Input coordinates: origin bottom left.
    const Vec2 at(pointer_.position.x,
                  static_cast<float>(world.screen().height) - pointer_.position.y);
    const json pos = {at.x, at.y};
    if (button != 0) {
        queue.emplace_back("mouse", json{{"pos", pos}, {down ? "down" : "up", button}});
        return;
    }
    if (down == pointer_.down) return; // a press or release this side never saw the other end of
    pointer_.down = down;
    // Remembers the press for PointerForDraw even if the release comes before the next draw.
    if (down) pressUnseen_ = true;
    // The press's owner is found where it goes down and keeps it through its release.
    if (down) held_ = gui.TargetAt(world, pointer_.position);
    switch (held_) {
    case Target::Controls:
        break; // the UI kit's controls take it from the pointer they are drawn with
    case Target::GameGui:
        // The position goes first, so the GUI's press lands where the pointer is.
        queue.emplace_back("mouse", json{{"pos", pos}});
        queue.emplace_back(down ? "gui press" : "gui release", json());
        break;
    case Target::Scene:
        queue.emplace_back("mouse", json{{"pos", pos}, {down ? "down" : "up", 0}});
        queue.emplace_back("touch",
                           json{{"id", 0}, {"pos", pos}, {"phase", down ? "began" : "ended"}});
        break;
    }
    if (!down) held_ = Target::Scene;
}

GuiRenderer::Pointer WindowInput::PointerForDraw(bool active) {
    GuiRenderer::Pointer p = pointer_;
    p.down = p.down || pressUnseen_;
    p.active = active;
    // Cleared once reported, so a quick press shows down for exactly one call.
    pressUnseen_ = false;
    return p;
}

void WindowInput::QueueMotion(World& world, bool looking) {
    // A negative x or an unchanged position queues nothing.
    if (looking || pointer_.position.x < 0 || pointer_.position == lastMouse_) return;
    const float h = static_cast<float>(world.screen().height);
    const json pos = {pointer_.position.x, h - pointer_.position.y};
    queue.emplace_back("mouse", json{{"pos", pos}});
    if (pointer_.down && held_ == Target::Scene)
        queue.emplace_back("touch", json{{"id", 0}, {"pos", pos}, {"phase", "moved"}});
    lastMouse_ = pointer_.position;
}

void WindowInput::QueueActions(GuiRenderer& gui) {
    for (const auto& a : gui.TakeActions())
        queue.emplace_back(a.kind, a.kind == "click" ? json(a.object)
                                   : a.kind == "select"
                                       ? json{{"object", a.object}, {"value", a.value}}
                                       : json{{"object", a.object}, {"value", a.index}});
}

// Applies events in order until one would end a press begun in this same call. With press,
// release, press queued, the first frame applies the press and the second applies the other two.
void WindowInput::ApplyFrame(Engine& engine) {
    std::vector<Event> later;
    std::set<std::string> down;
    for (auto& [kind, body] : queue) {
        std::string id;
        if (kind == "press" || kind == "release") id = "button " + body.get<std::string>();
        if (kind == "touch" && body.contains("id")) id = "touch " + body["id"].dump();
        if (kind == "gui press" || kind == "gui release") id = "gui";
        const bool ends = kind == "release" || kind == "gui release" ||
                          (kind == "touch" && body.value("phase", "") == "ended");
        // Once one event waits, all that follow wait too, which keeps their order.
        if (!later.empty() || (ends && down.count(id))) {
            later.emplace_back(kind, std::move(body));
            continue;
        }
        // A touch's "moved" counts here as well, so a touch that moves and ends in one frame ends
        // in the next.
        if (!id.empty() && !ends) down.insert(id);
        if (id == "gui")
            engine.world().input().SetGuiPress(kind == "gui press");
        else
            InputScript::ApplyEvent(engine, kind, body);
    }
    queue = std::move(later);
}

} // namespace gloam::render
