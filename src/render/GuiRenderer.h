// The screen's GUI drawn through Dear ImGui's draw lists: the game's immediate-mode GUI (its
// texts with their styled spans, its pictures), the UI kit's controls (menus, popup lists,
// on-screen buttons) and the debug view's object names, with a font that holds Cyrillic.
// What the player does to the controls comes back as input-script events for the input model.
#pragma once

#include "host/GuiDraw.h"
#include "render/SceneView.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct ImFont;
struct ImDrawList;
struct ImVec2;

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
    // What the player did to the controls in the last Draws, as input-script events: a
    // "click" on a button, a "select" of a popup list's entry, a "dropdown" pick by index.
    struct Action {
        std::string kind;   // "click", "select" or "dropdown"
        std::string object; // the control's path
        std::string value;  // select: the entry picked
        int index = -1;     // dropdown: the option picked
    };
    std::vector<Action> TakeActions();
    // Where the last Draw put each control (frame pixels, origin top left), and the open list
    // of entries of a popup list or dropdown, if one is open.
    struct Placed {
        std::string object;
        float x0, y0, x1, y1;
    };
    const std::vector<Placed>& placed() const { return placed_; }
    const std::optional<Placed>& openList() const { return openList_; }
    // The pointer as the input model holds it (the first touch, else the mouse), for frames
    // drawn without a window: a held button or touch presses there.
    static Pointer InputPointer(World& world);
    // What a press of the pointer at `p` (frame pixels, origin top left) lands on, by the last
    // Draw's layout: one of the UI kit's controls (anywhere while a list is open: the press
    // closes it), a button of the game's immediate-mode GUI, or neither.
    enum class PointerTarget { Scene, Controls, GameGui };
    PointerTarget TargetAt(World& world, Vec2 p) const;
    // A window's event, for the GUI's keyboard and text input.
    static void ProcessEvent(const void* sdlEvent);
    bool WantsPointer() const { return wantsPointer_; }
    // Whether the last Draw showed a GUI that asks for the pointer in a scene with a player: a
    // response menu (the UI kit's response buttons or the immediate-mode GUI's buttons), a
    // popup list or dropdown, or an open list. A level's standing corner buttons do not ask.
    bool AsksForPointer() const { return asksForPointer_; }

private:
    enum class ControlKind { Label, Button, List };
    struct Control {
        GameObject* object;
        ControlKind kind;
    };
    // A column of controls: those under one parent.
    struct Column {
        const Transform* parent;
        std::vector<Control> controls;
    };
    struct ControlLayout {
        std::string title = "Gloam"; // a menu's title: its lone root label
        std::vector<Column> columns;
    };
    // The UI kit's controls (and the engine's buttons and dropdowns) on active objects.
    void DrawControls(World& world, bool pointerActive);
    std::vector<Control> FindControls(World& world);
    static ControlLayout Arrange(const std::vector<Control>& controls, bool hud);
    // Draws one column of controls; a portrait menu's column starts at `top`. Returns the
    // column's bottom edge (frame pixels).
    float DrawColumn(const Column& column, size_t index, size_t count, bool hud, bool pointerActive,
                     float scale, float top);
    void DrawButton(GameObject& obj, float width, float height);
    void DrawTitle(const std::string& title, float scale);
    // A popup list or dropdown: a box showing the selected entry that opens into its list.
    void DrawList(GameObject& obj, float width, float height);
    void DrawDebug(const SceneView& view, int width, int height);
    // The game's own immediate-mode GUI: the last repaint pass's draw list.
    void DrawGameGui(World& world, int width, int height);
    // A text command of the game's GUI, its styled spans in their colours and faces.
    void DrawText(ImDrawList* dl, const GuiDrawCommand& c, ImVec2 p0, ImVec2 p1, float size);
    // A texture asset's picture, loaded once (0: none to be had).
    unsigned Texture(World& world, const std::string& name);

    SDL_Window* window_ = nullptr;
    ImFont* text_ = nullptr;
    ImFont* title_ = nullptr;
    ImFont* small_ = nullptr;
    ImFont* bold_ = nullptr;
    std::vector<Action> actions_;
    std::vector<Placed> placed_;
    std::optional<Placed> openList_;
    std::map<std::string, unsigned> textures_;
    bool wantsPointer_ = false;
    bool asksForPointer_ = false;
    int width_ = 0, height_ = 0; // the last Draw's frame
    // Each menu column's height as the last frame laid it out, so that a column too tall for
    // the space under the title is raised to end above the screen's bottom edge.
    std::vector<float> columnHeights_;
};

// The text a control shows: a label setting ("text") of a component on its object, else its
// object's name spelt out ("NewGame" -> "New Game"). `spans`, if given, gets the text's styled
// stretches (none for most controls).
std::string ControlText(GameObject& obj, std::vector<GuiTextSpan>* spans = nullptr);

} // namespace gloam::render
