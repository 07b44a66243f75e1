// Light settings and their change lines in the trace.
#include "host/Light.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

const std::span<const char* const> EnumNames(LightType) {
    static const char* const names[] = {"Spot", "Directional", "Point"};
    return names;
}

void Light::Visit(SettingsVisitor& v) {
    // "type" names the component in a scene file.
    v("lightType", type, {"Spot: a cone, Directional: parallel rays everywhere, Point: all ways"});
    v("color", color, {"the light's colour"});
    v("intensity", intensity_, {"brightness factor"});
    v("range", range, {"how far a point or spot light reaches", "m"});
    v("spotAngle", spotAngle, {"full angle of a spot light's cone", "deg", 1, 179});
}

void Light::Require(Requirements& r) const {
    r.AtLeast("intensity", intensity_, 0, "a light cannot be darker than none");
    r.Above("range", range, 0, "the light would reach nothing");
    r.Within("spotAngle", spotAngle, 1, 179, "a cone narrower or wider lights nothing");
}

void Light::SetIntensity(float i) {
    if (i == intensity_) return;
    intensity_ = i;
    Changed();
}

void Light::OnEnable() {
    Changed();
}

void Light::OnDisable() {
    Changed();
}

void Light::Changed() {
    if (flushQueued_ || !world().trace().On()) return;
    flushQueued_ = true;
    world().AtFrameEnd(*this, [this] { Flush(); });
}

// Once per frame at most: the state as the frame leaves it, when it differs from the last line.
void Light::Flush() {
    flushQueued_ = false;
    const bool on = enabled();
    if (traced_ && on == tracedEnabled_ && intensity_ == tracedIntensity_) return;
    traced_ = true;
    tracedEnabled_ = on;
    tracedIntensity_ = intensity_;
    world().trace().Emit(
        "light", {{"obj", gameObject().Path()}, {"enabled", on}, {"intensity", intensity_}});
}

} // namespace gloam
