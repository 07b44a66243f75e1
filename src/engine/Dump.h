// The final-state dump: every object with its path, active flag, tag, layer, world pose and
// its components' settings under their scene-file names, plus the preference store.
#pragma once

#include <nlohmann/json.hpp>

namespace gloam {

class World;

nlohmann::json DumpWorld(World& world);
nlohmann::json DumpPrefs(World& world);

} // namespace gloam
