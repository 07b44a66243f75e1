// The immediate-mode GUI's recorded draw list: what one repaint pass drew, in drawing order,
// for tests to read and for a window to draw. Plain data, standard headers only.
//
// Coordinates are GUI pixels with the origin at the top left of the screen, x to the right and
// y downwards. Colours are straight (not premultiplied) RGBA in 0..1 and already include the
// GUI tint that was in force when the command was recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gloam {

struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    // Left and top edges are inside, right and bottom edges outside.
    bool Contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    bool operator==(const GuiRect&) const = default;
};

struct GuiColor {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const GuiColor&) const = default;
};

// Where a style places its content (text or picture) inside the content rectangle.
enum class GuiAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// A styled stretch of a text command: bytes [start, start + length) of its text drawn in
// `color` (tinted like the text), bold, slanted or underlined as asked.
struct GuiTextSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    GuiColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const GuiTextSpan&) const = default;
};

struct GuiDrawCommand {
    enum class Kind {
        Fill,    // a filled rectangle of `color` (a style's background)
        Frame,   // a one-pixel outline of `rect` in `color` (a style's border)
        Text,    // `text` inside `rect`, placed by `align`; lines already broken with '\n'
        Texture, // the texture asset `texture` stretched over `rect`, multiplied by `color`
    };
    Kind kind = Kind::Fill;
    GuiRect rect;
    GuiColor color;
    std::string text;    // Text: the lines to draw
    std::string texture; // Texture: the game.json name of the texture asset
    GuiAlign align = GuiAlign::UpperLeft;
    float fontSize = 0;             // Text: pixel height of a glyph (the skin's font size)
    float lineHeight = 0;           // Text: distance between baselines
    std::vector<GuiTextSpan> spans; // Text: styled stretches; a later one wins where two overlap
    bool operator==(const GuiDrawCommand&) const = default;
};

// One repaint pass: the screen it was laid out for and its commands in drawing order (later
// commands are drawn over earlier ones). Legacy screen pictures (GUITexture) come first, then
// each OnGUI component's commands in the order the components were created.
struct GuiDrawList {
    int64_t frame = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<GuiDrawCommand> commands;
    // Where the pass's buttons lie, so a window knows which presses land on a control.
    std::vector<GuiRect> controls;
    bool SameDrawing(const GuiDrawList& o) const {
        return screenWidth == o.screenWidth && screenHeight == o.screenHeight &&
               commands == o.commands;
    }
};

const char* GuiAlignName(GuiAlign a);

} // namespace gloam
