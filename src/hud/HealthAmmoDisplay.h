// The player's health and the ammunition of the weapon in hand, in the top left corner, read
// each GUI pass from the player's damage handler and its active firearm; either is left
// out when the player has none.
#pragma once

#include "hud/HudText.h"

namespace gloam {

class DamageHandler;

class HealthAmmoDisplay : public HudText {
    GLOAM_COMPONENT(HealthAmmoDisplay)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    Color lowHealthColor{1, 0.35f, 0.3f, 1}; // the health text at a quarter or less
    void Visit(SettingsVisitor& v) override;
    void Start() override;
    void OnGUI() override;

    // The texts shown now (empty when left out).
    std::string healthText();
    std::string ammoText();

private:
    std::string HealthText(const DamageHandler* handler);

    float fullHealth_ = 0; // the health first read: a quarter of it counts as low
};

} // namespace gloam
