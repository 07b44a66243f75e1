// The UI kit's own localisation: its current language, named as its language table names
// it ("English", "Russian", or the language's own name, "Русский"). It belongs to the world
// and lasts across scene loads. It is read from the preference key "Language" when first
// needed ("English" when the key is missing); the kit never writes that key, which holds the
// dialogue language's code, so a name the game can't map is never stored as a code. Each
// change traces `widget.language` {"language": name}.
#pragma once

#include <string>
#include <string_view>

namespace gloam {
class World;
}

namespace gloam::widget {

inline constexpr const char* kLanguageKey = "Language";
inline constexpr const char* kDefaultLanguage = "English";

const std::string& Language(World& world);
// The same name again changes nothing.
void SetLanguage(World& world, std::string_view name);

} // namespace gloam::widget
