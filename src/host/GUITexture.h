// The legacy screen GUI element: a picture placed on the screen by its object's position in
// viewport units (0..1, origin bottom left) plus a pixel inset. It answers its screen
// rectangle, and the GUI's repaint draw list shows it under everything OnGUI draws.
#pragma once

#include "host/Object.h"

namespace gloam {

// A rectangle in screen pixels: x min, y min, width, height. A point is inside when
// x min <= x < x min + width and y min <= y < y min + height (left and bottom edges in).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(const Vec2& p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    void Visit(SettingsVisitor& v);
    bool operator==(const Rect&) const = default;
};

class GUITexture : public Behaviour {
    GLOAM_COMPONENT(GUITexture)
public:
    const Asset* texture = nullptr;
    Color color{1, 1, 1, 1};
    Rect pixelInset; // pixels, added to the object's viewport position
    // Drawn pressed (darker and a little smaller) while true: an on-screen button held down.
    bool pressed = false;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    // Screen pixels, origin bottom left: the object's x and y times the screen size, plus
    // the inset.
    Rect GetScreenRect() const;
};

} // namespace gloam
