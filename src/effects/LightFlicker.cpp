// The flicker cycle: switch on, wait, switch off, wait. The light is looked up at every
// switch, so a light added or replaced later is the one that flickers.
#include "effects/LightFlicker.h"

#include "host/Light.h"
#include "host/Requirements.h"

namespace gloam {

void LightFlicker::Visit(SettingsVisitor& v) {
    v("minFlickerSpeed", minFlickerSpeed,
      {"shortest on or off interval, in seconds of game time", "s"});
    v("maxFlickerSpeed", maxFlickerSpeed,
      {"longest on or off interval, in seconds of game time", "s"});
    v("minLightIntensity", minLightIntensity,
      {"lowest intensity given to the light when it is switched on"});
    v("maxLightIntensity", maxLightIntensity,
      {"highest intensity given to the light when it is switched on"});
}

std::string LightFlicker::LightProblem() const {
    if (GetComponent<Light>()) return {};
    return "LightFlicker on " + gameObject().Path() +
           " has no Light on its object, so nothing flickers; add a Light component";
}

void LightFlicker::Require(Requirements& r) const {
    r.Reported("a Light on its object", [&] { return LightProblem(); });
    r.AtLeast("minFlickerSpeed", minFlickerSpeed, 0, "an interval cannot be negative");
    r.Ordered("minFlickerSpeed", minFlickerSpeed, "maxFlickerSpeed", maxFlickerSpeed,
              "each interval is drawn between them");
    r.AtLeast("minLightIntensity", minLightIntensity, 0, "a light cannot be darker than none");
    r.Ordered("minLightIntensity", minLightIntensity, "maxLightIntensity", maxLightIntensity,
              "each intensity is drawn between them");
}

void LightFlicker::Start() {
    // The light is looked up at every switch; one missing at the start is worth a word.
    if (std::string problem = LightProblem(); !problem.empty()) LogWarning(problem);
    StartStep(Flicker());
}

Step LightFlicker::Flicker() {
    Random& random = world().random();
    for (;;) {
        if (Light* light = GetComponent<Light>()) {
            light->SetEnabled(true);
            light->SetIntensity(random.Range(minLightIntensity, maxLightIntensity));
        }
        co_await WaitSeconds{random.Range(minFlickerSpeed, maxFlickerSpeed)};
        if (Light* light = GetComponent<Light>()) light->SetEnabled(false);
        co_await WaitSeconds{random.Range(minFlickerSpeed, maxFlickerSpeed)};
    }
}

} // namespace gloam
