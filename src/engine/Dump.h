// The final-state dump: every object with its path, active flag, tag, layer, world pose and
// its components' settings under their scene-file names, plus the preference store.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace gloam {

class World;

nlohmann::json DumpWorld(World& world);
nlohmann::json DumpPrefs(World& world);
// Writes DumpWorld's text (indented by two) followed by a line end.
void WriteDump(World& world, std::ostream& out);

// JSON text of j that never throws: keys and strings that are not UTF-8 (a script may store any
// bytes) are written with each stray byte as the four characters \xNN, the rest as it is.
std::string JsonText(const nlohmann::json& j, int indent = -1);
// The same escaping for one byte string shown outside JSON.
std::string PrintableText(std::string_view bytes);

} // namespace gloam
