// The flicker cycle: switch on, wait, switch off, wait. The light is looked up at every
// switch, so a light added or replaced later is the one that flickers.
#include "effects/LightFlicker.h"

#include "host/Light.h"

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

void LightFlicker::Start() {
    // The light is looked up at every switch; one missing at the start is worth a word.
    if (!GetComponent<Light>())
        LogWarning("LightFlicker on " + gameObject().Path() +
                   " has no Light on its object, so nothing flickers; add a Light component");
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
