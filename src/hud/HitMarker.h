// A mark around the crosshair for a moment after one of the player's shots hits something that
// takes damage (the shooter kit's ShotHits whose source is the player).
#pragma once

#include "host/World.h"

#include <cstdint>

namespace gloam {

class HitMarker : public Behaviour {
    GLOAM_COMPONENT(HitMarker)
    static constexpr FramePass kPasses = FramePass::Update | FramePass::OnGUI;

public:
    float seconds = 0.25f; // how long the mark shows, game time
    float size = 14;       // pixels from the centre to the end of each stroke
    Color color{1, 1, 1, 0.9f};

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;
    void Update() override;
    void OnGUI() override;
    bool shown() const;

private:
    uint64_t seen_ = 0;
    double hitAt_ = -1;
};

} // namespace gloam
