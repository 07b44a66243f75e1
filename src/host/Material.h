// A renderer's own material: a name and named colour properties ("_TintColor", "_Color").
// Each renderer holds its own instance, so setting a property on it changes that renderer
// alone, never another renderer that names the same material asset.
#pragma once

#include "host/Assets.h"
#include "host/Settings.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

struct MaterialColor {
    std::string name;
    Color value{1, 1, 1, 1};
    void Visit(SettingsVisitor& v);
};

class Material {
public:
    const Asset* asset = nullptr; // the material asset it was made from, if any
    std::vector<MaterialColor> colors;

    void Visit(SettingsVisitor& v);
    bool HasColor(std::string_view property) const;
    // Opaque white when the property is missing.
    Color GetColor(std::string_view property) const;
    // Adds the property when it is missing.
    void SetColor(std::string_view property, const Color& c);
    // Called with the property's name after each SetColor that changed it (the owner's trace).
    std::function<void(std::string_view)> onChange;
};

} // namespace gloam
