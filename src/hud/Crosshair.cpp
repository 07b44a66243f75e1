// Draws the crosshair from the interactor's state.
#include "hud/Crosshair.h"

#include "host/Requirements.h"
#include "hud/HudState.h"
#include "kits/shooter/Interactor.h"
#include "kits/shooter/PlayerEventHandler.h"

namespace gloam {

// Draws one of two crosshairs in each GUI pass, unless the screen is hidden by a pause or a
// conversation. The first interactor found in the world decides both the picture and the focus.
// With no interactor, the plain cross still shows in its unfocused colour.
void Crosshair::Visit(SettingsVisitor& v) {
    v("size", size, {"the cross's width and height", "px"});
    v("thickness", thickness, {"the width of its lines", "px"});
    v("color", color, {"its colour while nothing usable is in view"});
    v("focusColor", focusColor, {"its colour while an interactable is in view"});
}

void Crosshair::Require(Requirements& r) const {
    r.Above("size", size, 0, "a cross of no size is not seen");
    r.Above("thickness", thickness, 0, "lines of no width are not seen");
}

void Crosshair::OnGUI() {
    if (hud::PlayerScreenHidden(world())) return;
    Gui& gui = world().gui();
    const Vec2 c(gui.screenWidth() * 0.5f, gui.screenHeight() * 0.5f);
    const Interactor* interactor = world().FindFirst<Interactor>();
    const bool focused =
        interactor && interactor->handler() && interactor->handler()->currentInteractable();
    // The picture is drawn at twice `size`, 44 px at the default 22, and takes neither `color` nor
    // `focusColor`; only the drawn cross shows focus.
    if (interactor && interactor->crosshair()) {
        const float s = size * 2;
        gui.DrawTexture({c.x - s / 2, c.y - s / 2, s, s}, interactor->crosshair());
        return;
    }
    GuiStyle line = gui.skin.none;
    const Color tint = focused ? focusColor : color;
    line.background = {tint.r, tint.g, tint.b, tint.a};
    // With the defaults h is 11, so each arm is 11 - 3 = 8 px long and 2 px thick.
    const float h = size / 2, t = thickness, gap = 3;
    // Four arms with a gap at the centre, so the point aimed at stays visible.
    gui.Box({c.x - h, c.y - t / 2, h - gap, t}, "", line);
    gui.Box({c.x + gap, c.y - t / 2, h - gap, t}, "", line);
    gui.Box({c.x - t / 2, c.y - h, t, h - gap}, "", line);
    gui.Box({c.x - t / 2, c.y + gap, t, h - gap}, "", line);
}

} // namespace gloam
