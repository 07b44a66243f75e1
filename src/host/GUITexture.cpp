// The legacy screen picture's settings and screen rectangle.
#include "host/GUITexture.h"

#include "host/World.h"

namespace gloam {

void Rect::Visit(SettingsVisitor& v) {
    v("x", x);
    v("y", y);
    v("width", width);
    v("height", height);
}

void GUITexture::Visit(SettingsVisitor& v) {
    v.AssetField("texture", texture, AssetKind::Texture);
    v("color", color);
    v("pixelInset", pixelInset);
}

Rect GUITexture::GetScreenRect() const {
    const Screen& s = world().screen();
    const Vec3 p = transform().position();
    return {p.x * static_cast<float>(s.width) + pixelInset.x,
            p.y * static_cast<float>(s.height) + pixelInset.y, pixelInset.width, pixelInset.height};
}

} // namespace gloam
