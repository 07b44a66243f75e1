// Health and ammunition texts in the bottom corners.
#include "hud/HealthAmmoDisplay.h"

#include "hud/HudState.h"
#include "kits/shooter/DamageHandler.h"
#include "kits/shooter/Firearm.h"

#include <cmath>

namespace gloam {

namespace {

// Finds the player's damage handler and active firearm afresh for each text, so a change of weapon
// shows in the next GUI pass. An empty text means there is nothing to show, and OnGUI then leaves
// that line out. Start's health reading is the measure for the low-health colour.
DamageHandler* HandlerOf(World& w) {
    GameObject* player = hud::Player(w);
    return player ? player->GetComponent<DamageHandler>() : nullptr;
}

// The first active firearm in the order of the child search counts as the one in hand; holstered
// weapons are expected to be inactive or disabled.
Firearm* WeaponOf(World& w) {
    GameObject* player = hud::Player(w);
    if (!player) return nullptr;
    for (Firearm* f : player->GetComponentsInChildren<Firearm>())
        if (f->isActiveAndEnabled()) return f;
    return nullptr;
}

} // namespace

void HealthAmmoDisplay::Visit(SettingsVisitor& v) {
    HudText::Visit(v);
    v("lowHealthColor", lowHealthColor, {"the health's colour at a quarter of it or less"});
}

// Without a damage handler at this point `fullHealth_` stays 0, and the low-health colour is never
// used.
void HealthAmmoDisplay::Start() {
    if (DamageHandler* h = HandlerOf(world())) fullHealth_ = h->health;
}

std::string HealthAmmoDisplay::healthText() {
    return HealthText(HandlerOf(world()));
}

// Rounds up, so 0.2 health reads as 1 and 0 appears only when none is left; negative health also
// reads as 0.
std::string HealthAmmoDisplay::HealthText(const DamageHandler* h) {
    if (!h) return {};
    return Text("HUD.Health", "Health") + " " +
           std::to_string(static_cast<int>(std::ceil(std::max(0.0f, h->health))));
}

// A negative count stands for endless ammunition.
std::string HealthAmmoDisplay::ammoText() {
    Firearm* f = WeaponOf(world());
    if (!f) return {};
    return Text("HUD.Ammo", "Ammo") + " " + (f->ammo < 0 ? "∞" : std::to_string(f->ammo));
}

void HealthAmmoDisplay::OnGUI() {
    if (world().time().timeScale <= 0) return; // the pause menu has the screen
    Gui& gui = world().gui();
    GuiStyle style = TextStyle(gui);
    // The top left corner, health over ammunition: the bottom corners belong to the on-screen
    // buttons and the top right to the pause button.
    float y = 16;
    const DamageHandler* handler = HandlerOf(world());
    if (const std::string health = HealthText(handler); !health.empty()) {
        GuiStyle s = style;
        // The handler is not null here, because HealthText gives an empty text for a null one. A
        // full health of 100 turns the text at 25.
        if (fullHealth_ > 0 && handler->health <= fullHealth_ * 0.25f)
            s.textColor = {lowHealthColor.r, lowHealthColor.g, lowHealthColor.b, lowHealthColor.a};
        // Fit is used for its size alone; the centre passed in is overwritten by the corner
        // position.
        GuiRect r = Fit(gui, health, s, {0, 0});
        r.x = 16;
        r.y = y;
        gui.Box(r, health, s);
        // Moves down only when health was drawn, so ammunition alone takes the top line.
        y += r.height + 6;
    }
    if (const std::string ammo = ammoText(); !ammo.empty()) {
        GuiRect r = Fit(gui, ammo, style, {0, 0});
        r.x = 16;
        r.y = y;
        gui.Box(r, ammo, style);
    }
}

} // namespace gloam
