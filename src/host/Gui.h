// The immediate-mode GUI: what a component's OnGUI calls to lay out and draw controls, with
// the default skin, the current event and the tint. The engine runs several passes per frame
// (see World::RunGUI): a Layout pass, then one pass per input event (each after a fresh Layout
// pass), then a Repaint pass whose drawing is recorded as a GuiDrawList (GuiDraw.h).
//
// Layout calls (the overloads without a rectangle) are measured in the Layout pass and answer
// their rectangles in the passes that follow, so an OnGUI must make the same layout calls in
// every pass of a frame. Rectangles are GUI pixels, origin top left.
//
// Default skin and layout rules (screenshots depend on them; change them only on purpose):
// - Text: every code point advances 7 px; a line is 16 px high; glyphs are 13 px. Lines break
//   at '\n', and at spaces too where a style wraps words.
// - A text's size: its widest line's code points × 7 by its lines × 16, plus the style's padding.
// - "label": padding 2 all round, margin 4 all round, upper left, light grey text (0.9),
//   no background, stretches in width.
// - "box": padding 4 all round, margin 4 all round, upper centre, white text, background
//   (0, 0, 0, 0.5) with a (1, 1, 1, 0.25) one-pixel frame, stretches in width.
// - "button": padding 6 left/right and 3 top/bottom, margin 4 all round, middle centre, white
//   text, background (0.25, 0.25, 0.25, 0.8) with a (1, 1, 1, 0.4) frame; stretches in width.
// - Groups (areas, vertical and horizontal groups) have no margin and stretch in width; an
//   area's or group's style pads its content. In a group, neighbours are apart by the larger
//   of their facing margins, and the first and last keep their own margin from the group's
//   edge. Width left over in a horizontal group goes in equal shares to the entries that
//   stretch in width; in a vertical group every entry that stretches takes the group's width
//   less its margins. Height works the same way with the roles of the two kinds swapped.
// - GetRect(w, h) reserves exactly w × h with no margin and no stretch; Space(px) leaves px.
#pragma once

#include "host/GuiDraw.h"
#include "host/Math.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

class World;
class Component;
struct Asset;

struct GuiOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    static GuiOffset All(float v) { return {v, v, v, v}; }
};

struct GuiStyle {
    std::string name;
    GuiAlign alignment = GuiAlign::UpperLeft;
    GuiOffset padding;
    GuiOffset margin;
    GuiColor textColor{0.9f, 0.9f, 0.9f, 1};
    GuiColor background{0, 0, 0, 0}; // alpha 0: none drawn
    GuiColor border{0, 0, 0, 0};     // alpha 0: none drawn
    bool stretchWidth = true;
    bool stretchHeight = false;
    bool wordWrap = false;
    float fontSize = 13;
    float lineHeight = 16;
    float charWidth = 7;

    // A copy of this style with its own alignment.
    GuiStyle WithAlignment(GuiAlign a) const {
        GuiStyle s = *this;
        s.alignment = a;
        return s;
    }
};

struct GuiSkin {
    GuiStyle box;
    GuiStyle label;
    GuiStyle button;
    GuiStyle none; // groups: nothing drawn, no padding or margin

    GuiSkin(); // the default skin (see the rules above)
    // "box", "label", "button" or "none"; nullptr for another name.
    const GuiStyle* Find(std::string_view name) const;
};

enum class GuiEventType { Layout, Repaint, MouseDown, MouseUp, MouseDrag, Used };
const char* GuiEventTypeName(GuiEventType t);

struct GuiEvent {
    GuiEventType type = GuiEventType::Layout;
    Vec2 mousePosition{0}; // GUI pixels, origin top left
    int button = 0;
    // Marks the event as taken: later controls in the pass see type Used.
    void Use() { type = GuiEventType::Used; }
};

class Gui {
public:
    explicit Gui(World& w);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // ---- state an OnGUI reads and sets
    GuiEvent& event() { return event_; }
    const GuiEvent& event() const { return event_; }
    Color color{1, 1, 1, 1}; // the tint: multiplies everything drawn after it is set
    GuiSkin skin;
    int screenWidth() const;
    int screenHeight() const;

    // ---- controls at a given rectangle
    void Label(const GuiRect& r, std::string_view text) { Label(r, text, skin.label); }
    void Label(const GuiRect& r, std::string_view text, const GuiStyle& style);
    void Box(const GuiRect& r, std::string_view text) { Box(r, text, skin.box); }
    void Box(const GuiRect& r, std::string_view text, const GuiStyle& style);
    // A button answers true in the pass of the mouse-up that ends a press begun on it, when
    // the pointer is still over it.
    bool Button(const GuiRect& r, std::string_view text) { return Button(r, text, skin.button); }
    bool Button(const GuiRect& r, std::string_view text, const GuiStyle& style);
    // A button whose text has styled stretches, as a label's.
    bool Button(const GuiRect& r, std::string_view text, const GuiStyle& style,
                std::span<const GuiTextSpan> spans);
    // A button showing a texture (none: nothing drawn but the style), fitted into its content.
    bool Button(const GuiRect& r, const Asset* texture) { return Button(r, texture, skin.button); }
    bool Button(const GuiRect& r, const Asset* texture, const GuiStyle& style);
    void DrawTexture(const GuiRect& r, const Asset* texture);

    // ---- layout
    void BeginArea(const GuiRect& r, std::string_view title = "") {
        BeginArea(r, title, skin.none);
    }
    void BeginArea(const GuiRect& r, std::string_view title, const GuiStyle& style);
    void EndArea();
    void BeginVertical() { BeginVertical(skin.none); }
    void BeginVertical(const GuiStyle& style);
    void EndVertical();
    void BeginHorizontal() { BeginHorizontal(skin.none); }
    void BeginHorizontal(const GuiStyle& style);
    void EndHorizontal();
    GuiRect GetRect(float width, float height);
    void Space(float pixels);
    void FlexibleSpace();
    void Label(std::string_view text) { Label(text, skin.label); }
    void Label(std::string_view text, const GuiStyle& style);
    // A label with styled stretches (byte ranges of `text`, as the dialogue's emphasis marks);
    // they keep to their words when the style wraps the text.
    void Label(std::string_view text, const GuiStyle& style, std::span<const GuiTextSpan> spans);
    void Box(std::string_view text) { Box(text, skin.box); }
    void Box(std::string_view text, const GuiStyle& style);
    bool Button(std::string_view text) { return Button(text, skin.button); }
    bool Button(std::string_view text, const GuiStyle& style);

    // Measures a text in a style: width and height of its content plus padding.
    Vec2 CalcSize(std::string_view text, const GuiStyle& style) const;

    // ---- the engine's side
    // The last repaint pass's drawing.
    const GuiDrawList& drawList() const { return drawList_; }
    // Writes each repaint pass's draw list to the trace ("gui") when it differs from the last.
    void SetTraceDrawLists(bool on) { traceDrawLists_ = on; }
    // World::RunGUI drives a frame: the events this frame's input gives (mouse buttons, then
    // the first touch), and for each pass BeginPass, then BeginOwner/EndOwner around each
    // OnGUI call, then EndPass.
    std::vector<GuiEvent> FrameEvents() const;
    void BeginPass(const GuiEvent& e);
    void BeginOwner(const Component& c);
    void EndOwner();
    void EndPass();
    // The pointer as the GUI sees it: the first touch, else the mouse (GUI pixels).
    Vec2 Pointer() const;

    struct Layout;

private:
    void Draw(const GuiDrawCommand& c);
    void DrawStyle(const GuiRect& r, std::string_view text, const Asset* texture,
                   const GuiStyle& style, std::span<const GuiTextSpan> spans = {});
    // The layout calls: recorded in the Layout pass, answered from the record afterwards.
    GuiRect LayoutEntry(int kind, Vec2 size, const GuiStyle& style, bool fixed,
                        std::string_view text = {});
    void LayoutEnd(int kind);
    bool ButtonLogic(const GuiRect& r);
    // `style` as the next button draws it: pressed while the press that began on it is held.
    GuiStyle Pressed(const GuiStyle& style) const;
    std::string Wrap(std::string_view text, const GuiStyle& style, float width) const;

    World& world_;
    GuiEvent event_;
    GuiDrawList drawList_;
    GuiDrawList building_;
    GuiDrawList lastTraced_;
    bool traceDrawLists_ = false;
    // Each OnGUI component's layout record, measured in its Layout pass.
    std::map<const Component*, std::unique_ptr<Layout>> layouts_;
    Layout* layout_ = nullptr; // the current owner's
    const Component* owner_ = nullptr;
    int controlCounter_ = 0;
    // The control that took the last mouse-down: its owner and its place in the owner's pass.
    const Component* hotOwner_ = nullptr;
    int hotControl_ = 0;
    bool passReleases_ = false; // the pass is a left button's release
};

} // namespace gloam
