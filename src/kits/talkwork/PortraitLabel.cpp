// Portrait labels.
#include "kits/talkwork/PortraitLabel.h"

#include "host/Gui.h"
#include "host/World.h"

namespace gloam::talkwork {

// Holds one texture pointer, filled from the scene's settings or replaced through SetImage, and
// passes it to the GUI with the set rectangle from OnGUI. A null pointer is a valid state: nothing
// is drawn, and the trace gets an empty value in place of a name.
void PortraitLabel::Visit(SettingsVisitor& v) {
    v.Describe({"the portrait shown; the speaker's portrait replaces it during a line"});
    v.AssetField("image", image, AssetKind::Texture);
    v("position", position, {"top-left corner on the screen", "px"});
    v("size", size, {"width and height", "px"});
}

void PortraitLabel::SetImage(const Asset* texture) {
    image = texture;
    if (world().trace().On())
        world().trace().Emit("portrait",
                             {{"label", gameObject().Path()},
                              {"image", texture ? TraceValue(texture->name) : TraceValue()}});
}

void PortraitLabel::OnGUI() {
    if (image) world().gui().DrawTexture({position.x, position.y, size.x, size.y}, image);
}

} // namespace gloam::talkwork
