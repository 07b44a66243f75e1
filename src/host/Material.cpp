// Material colour properties.
#include "host/Material.h"

namespace gloam {

// Keeps a material's colours as a short list searched by exact name, where the first entry of a
// name wins. Reads never add an entry; writes update or append one and then tell the owner through
// onChange.
void MaterialColor::Visit(SettingsVisitor& v) {
    v("name", name, {"the colour property, such as \"_TintColor\""});
    v("value", value, {"its colour"});
}

void Material::Visit(SettingsVisitor& v) {
    v.Describe({"the material of game.json the colours start from"});
    v.AssetField("asset", asset, AssetKind::Material);
    v("colors", colors, {"colour properties set on this object's copy of the material"});
}

bool Material::HasColor(std::string_view property) const {
    for (const MaterialColor& c : colors)
        if (c.name == property) return true;
    return false;
}

Color Material::GetColor(std::string_view property) const {
    for (const MaterialColor& c : colors)
        if (c.name == property) return c.value;
    return Color{1, 1, 1, 1};
}

void Material::SetColor(std::string_view property, const Color& value) {
    for (MaterialColor& c : colors)
        if (c.name == property) {
            if (c.value == value) return;
            c.value = value;
            // The new value is stored first, so a handler that calls GetColor reads it.
            if (onChange) onChange(property);
            return;
        }
    colors.push_back({std::string(property), value});
    // Reported even when the added colour is the white GetColor already returned.
    if (onChange) onChange(property);
}

} // namespace gloam
