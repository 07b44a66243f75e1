// The UI kit's current language, kept per world.
#include "kits/widget/WidgetLocalization.h"

#include "host/World.h"

#include <optional>

namespace gloam::widget {

namespace {
struct LanguageState {
    std::optional<std::string> name; // unread until first needed
};

std::string& Current(World& world) {
    LanguageState& state = world.KitState<LanguageState>();
    if (!state.name) {
        Prefs& prefs = world.prefs();
        // A number under the key is not a language name: the default serves instead.
        const bool text = prefs.KindOf(kLanguageKey) == Prefs::Kind::Text;
        std::string stored = text ? prefs.GetString(kLanguageKey) : std::string();
        state.name = text ? std::move(stored) : std::string(kDefaultLanguage);
    }
    return *state.name;
}
} // namespace

const std::string& Language(World& world) {
    return Current(world);
}

void SetLanguage(World& world, std::string_view name) {
    std::string& current = Current(world);
    if (current == name) return;
    current = std::string(name);
    if (world.trace().On()) world.trace().Emit("widget.language", {{"language", current}});
}

} // namespace gloam::widget
