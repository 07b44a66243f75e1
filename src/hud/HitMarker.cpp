// The hit marker: four short strokes on the diagonals around the crosshair.
#include "hud/HitMarker.h"

#include "host/Requirements.h"
#include "hud/HudState.h"
#include "kits/shooter/ShotHits.h"

namespace gloam {

void HitMarker::Visit(SettingsVisitor& v) {
    v("seconds", seconds, {"how long the mark shows after a hit", "s"});
    v("size", size, {"how far the strokes reach from the centre", "px"});
    v("color", color, {"the strokes' colour"});
}

void HitMarker::Require(Requirements& r) const {
    r.Above("seconds", seconds, 0, "a mark of no time is never seen");
    r.Above("size", size, 4, "strokes that short are hidden under the crosshair");
}

void HitMarker::Start() {
    seen_ = ShotHits::count(world());
}

void HitMarker::Update() {
    const uint64_t now = ShotHits::count(world());
    if (now == seen_) return;
    seen_ = now;
    // Only the player's own shots: a shot's source is the root of whoever fired it.
    GameObject* player = hud::Player(world());
    Transform* source = ShotHits::last(world()).source.Get();
    if (player && source && &source->root() == &player->transform().root())
        hitAt_ = world().time().time;
}

bool HitMarker::shown() const {
    return hitAt_ >= 0 && world().time().time - hitAt_ < seconds;
}

void HitMarker::OnGUI() {
    if (!shown() || hud::PlayerScreenHidden(world())) return;
    Gui& gui = world().gui();
    const float cx = gui.screenWidth() * 0.5f, cy = gui.screenHeight() * 0.5f;
    GuiStyle dot = gui.skin.none;
    dot.background = {color.r, color.g, color.b, color.a};
    // Each stroke a run of small squares along a diagonal, from 6 px out to `size`.
    for (float d = 6; d <= size; d += 2)
        for (Vec2 dir : {Vec2(1, 1), Vec2(-1, 1), Vec2(1, -1), Vec2(-1, -1)})
            gui.Box({cx + dir.x * d - 1, cy + dir.y * d - 1, 2, 2}, "", dot);
}

} // namespace gloam
