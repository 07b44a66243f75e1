// Light settings and their change lines in the trace.
#include "host/Light.h"

#include "host/World.h"

namespace gloam {

const std::span<const char* const> EnumNames(LightType) {
    static const char* const names[] = {"Spot", "Directional", "Point"};
    return names;
}

void Light::Visit(SettingsVisitor& v) {
    v("lightType", type); // "type" names the component in a scene file
    v("color", color);
    v("intensity", intensity_);
    v("range", range);
    v("spotAngle", spotAngle);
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
