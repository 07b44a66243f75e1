// Lights: point, spot and directional, with colour, intensity, range and spot angle. Headless
// a light is its state, which the window draws; the trace gets a "light" line when its
// enabled flag or intensity changed, at most one per light per frame (at the frame's end).
#pragma once

#include "host/Object.h"

namespace gloam {

enum class LightType { Spot, Directional, Point };
const std::span<const char* const> EnumNames(LightType);

class Light : public Behaviour {
    GLOAM_COMPONENT(Light)
public:
    LightType type = LightType::Point;
    Color color{1, 1, 1, 1};
    float range = 10;     // metres; point and spot lights
    float spotAngle = 30; // degrees, the full cone; spot lights

    float intensity() const { return intensity_; }
    void SetIntensity(float i);

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed();
    void Flush();

    float intensity_ = 1;
    bool flushQueued_ = false;
    bool traced_ = false; // a line has been written
    bool tracedEnabled_ = false;
    float tracedIntensity_ = 0;
};

} // namespace gloam
