// The screen's GUI drawn through Dear ImGui's draw lists: the UI kit's controls (menus and
// on-screen buttons) and the debug view's object names, with a font that holds Cyrillic.
// Clicks on controls come back as object paths for the input model to deliver.
#pragma once

#include "render/SceneView.h"

#include <map>
#include <string>
#include <vector>

struct SDL_Window;
struct ImFont;

namespace gloam {
class World;
}

namespace gloam::render {

class GuiRenderer {
public:
    // `window` is null for offscreen frames; with a window its SDL backend feeds the keyboard.
    explicit GuiRenderer(SDL_Window* window = nullptr, void* glContext = nullptr);
    ~GuiRenderer();
    GuiRenderer(const GuiRenderer&) = delete;
    GuiRenderer& operator=(const GuiRenderer&) = delete;

    struct Pointer {
        Vec2 position{-1, -1}; // frame pixels, origin top-left; negative: none
        bool down = false;
        bool active = true; // false while the pointer looks around instead
    };
    // Builds and draws the GUI over the bound frame of this size.
    void Draw(World& world, const SceneView& view, int width, int height, double dt,
              const Pointer& pointer, bool debug);
    // Controls clicked in the last Draw, as object paths.
    std::vector<std::string> TakeClicks();
    // A window's event, for the GUI's keyboard and text input.
    static void ProcessEvent(const void* sdlEvent);
    bool WantsPointer() const { return wantsPointer_; }

private:
    void DrawControls(World& world, int width, int height, bool pointerActive);
    void DrawDebug(const SceneView& view, int width, int height);
    // The game's own immediate-mode GUI: the last repaint pass's draw list.
    void DrawGameGui(World& world, int width, int height);
    // A texture asset's picture, loaded once (0: none to be had).
    unsigned Texture(World& world, const std::string& name);

    SDL_Window* window_ = nullptr;
    ImFont* text_ = nullptr;
    ImFont* title_ = nullptr;
    ImFont* small_ = nullptr;
    std::vector<std::string> clicks_;
    std::map<std::string, unsigned> textures_;
    bool wantsPointer_ = false;
};

// The text a control shows: a label setting ("text") of a component on its object, else its
// object's name spelt out ("NewGame" -> "New Game").
std::string ControlText(GameObject& obj);

} // namespace gloam::render
