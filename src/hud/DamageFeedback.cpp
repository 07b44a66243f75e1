// Flash and shake on the player's hurts, timed in game time so a pause holds them.
#include "hud/DamageFeedback.h"

#include "host/Camera.h"
#include "host/Requirements.h"
#include "hud/HudState.h"
#include "kits/shooter/DamageHandler.h"

#include <cmath>

namespace gloam {

// Watches the player's health in Update and turns a drop into one time stamp, `hurtAt_`, from
// which both effects are worked out. OnGUI fades the flash by the time since that stamp, and
// Update moves the camera until the shake time has passed. A new hurt resets the stamp, so both
// effects start again at full strength. The camera's rest position is kept from the start of a
// shake until EndShake puts it back.
void DamageFeedback::Visit(SettingsVisitor& v) {
    v("flashColor", flashColor, {"the flash's colour and opacity at the moment of a hurt"});
    v("flashSeconds", flashSeconds, {"how long the flash takes to fade", "s"});
    v("shakeSeconds", shakeSeconds, {"how long the camera shakes", "s"});
    v("shakeAmplitude", shakeAmplitude, {"how far the camera moves at most", "m"});
}

void DamageFeedback::Require(Requirements& r) const {
    r.Above("flashSeconds", flashSeconds, 0, "a flash of no time is never seen");
    r.AtLeast("shakeSeconds", shakeSeconds, 0, "a shake cannot last less than no time");
    r.AtLeast("shakeAmplitude", shakeAmplitude, 0, "a distance is not negative");
}

// The fade is linear: with an opacity of 0.45 over 0.5 s, 0.25 s after the hurt gives 0.45 * (1 -
// 0.5) = 0.225.
float DamageFeedback::flashAlpha() const {
    if (hurtAt_ < 0) return 0;
    const double since = world().time().time - hurtAt_;
    if (since >= flashSeconds) return 0;
    return flashColor.a * static_cast<float>(1 - since / flashSeconds);
}

void DamageFeedback::Update() {
    GameObject* player = hud::Player(world());
    const DamageHandler* handler = player ? player->GetComponent<DamageHandler>() : nullptr;
    if (handler) {
        // The first reading only sets `lastHealth_`, since -1 means there is nothing to compare
        // with yet. Healing passes without an effect.
        if (lastHealth_ >= 0 && handler->health < lastHealth_) {
            hurtAt_ = world().time().time;
            if (world().trace().On())
                world().trace().Emit("hud.damage", {{"obj", gameObject().Path()},
                                                    {"amount", lastHealth_ - handler->health},
                                                    {"health", handler->health}});
            // The camera shakes when it is a part of the player, never the player itself.
            Camera* cam = Camera::main(world());
            // A hurt during a shake must not read the position again: the camera is off its rest
            // then, and the offset would become permanent.
            if (!shaken_ && cam && cam->transform().parent() && shakeSeconds > 0) {
                shaken_ = &cam->transform();
                rest_ = cam->transform().localPosition();
            }
        }
        lastHealth_ = handler->health;
    }
    Transform* cam = shaken_.Get();
    if (!cam) return;
    const double since = world().time().time - hurtAt_;
    // This return also keeps the division by `shakeSeconds` below from seeing zero.
    if (since >= shakeSeconds) {
        EndShake();
        return;
    }
    // A fading wobble of two unrelated frequencies: no draw from the shared generator, so
    // nothing else's randomness changes with it.
    const float fade = static_cast<float>(1 - since / shakeSeconds);
    const float t = static_cast<float>(since);
    cam->SetLocalPosition(rest_ + Vec3(std::sin(t * 97.0f), std::sin(t * 131.0f + 1.3f), 0) *
                                      (shakeAmplitude * fade));
}

void DamageFeedback::EndShake() {
    if (Transform* cam = shaken_.Get()) cam->SetLocalPosition(rest_);
    shaken_ = nullptr;
}

// Update no longer runs once disabled, so a shake cut short would leave the camera displaced.
void DamageFeedback::OnDisable() {
    EndShake();
}

void DamageFeedback::OnGUI() {
    const float alpha = flashAlpha();
    if (alpha <= 0) return;
    Gui& gui = world().gui();
    GuiStyle fill = gui.skin.none;
    fill.background = {flashColor.r, flashColor.g, flashColor.b, alpha};
    gui.Box({0, 0, static_cast<float>(gui.screenWidth()), static_cast<float>(gui.screenHeight())},
            "", fill);
}

} // namespace gloam
