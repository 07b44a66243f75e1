// The legacy screen picture's settings and screen rectangle.
#include "host/GUITexture.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Places a picture by adding a pixel inset to its object's position, which counts as a fraction of
// the screen. GetScreenRect works this out anew on each call, so the picture follows a change of
// screen size, while its own size comes from the inset alone.
void Rect::Visit(SettingsVisitor& v) {
    v("x", x, {"left edge", "px"});
    v("y", y, {"bottom edge", "px"});
    v("width", width, {"width", "px"});
    v("height", height, {"height", "px"});
}

void GUITexture::Visit(SettingsVisitor& v) {
    v.Describe({"the picture drawn"});
    v.AssetField("texture", texture, AssetKind::Texture);
    v("color", color, {"tint of the picture"});
    v("pixelInset", pixelInset,
      {"the picture's rectangle in pixels, offset from the object's position in the screen "
       "(x and y from 0 to 1 of its width and height)"});
}

void GUITexture::Require(Requirements& r) const {
    r.AtLeast("pixelInset.width", pixelInset.width, 0, "a rectangle cannot be narrower than none");
    r.AtLeast("pixelInset.height", pixelInset.height, 0, "a rectangle cannot be lower than none");
}

Rect GUITexture::GetScreenRect() const {
    const Screen& s = world().screen();
    const Vec3 p = transform().position();
    // On a screen 800 wide, position 0.5 with inset x -50 and width 100 covers 350 to 450, which
    // is centred.
    return {p.x * static_cast<float>(s.width) + pixelInset.x,
            p.y * static_cast<float>(s.height) + pixelInset.y, pixelInset.width, pixelInset.height};
}

} // namespace gloam
