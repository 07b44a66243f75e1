// What the three graphics buttons share: a click sets the engine's quality level at once
// (expensive changes applied), then records the choice under "qualitysettings", where 1 is
// the highest quality and 3 the lowest. Nothing reads the key back at the next start.
#pragma once

namespace gloam {

class Component;
class Requirements;

inline constexpr const char* kQualityKey = "qualitysettings";

void ChooseQuality(Component& clicked, int engineLevel, int storedChoice);
// The game's quality list must reach `engineLevel`: a shorter one clamps the click to its last
// level, so that two buttons land on the same level. Checked against game.json's names (the
// content names "quality") when they are known, else against the engine's list when the
// scene loads.
void RequireQualityLevel(const Component& button, Requirements& r, int engineLevel);

} // namespace gloam
