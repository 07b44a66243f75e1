// What the three graphics buttons share: a click sets the engine's quality level at once
// (expensive changes applied), then records the choice under "qualitysettings", where 1 is
// the highest quality and 3 the lowest. Nothing reads the key back at the next start.
#pragma once

namespace gloam {

class Component;

inline constexpr const char* kQualityKey = "qualitysettings";

void ChooseQuality(Component& clicked, int engineLevel, int storedChoice);

} // namespace gloam
