// The graphics buttons' click.
#include "settings/QualityChoice.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Applies a graphics button's choice and checks beforehand that the quality list is long enough
// for it. The engine level and the stored number are separate scales, so callers pass both.
void ChooseQuality(Component& clicked, int engineLevel, int storedChoice) {
    World& world = clicked.world();
    world.app().SetQualityLevel(engineLevel, true);
    world.prefs().SetInt(kQualityKey, storedChoice);
}

void RequireQualityLevel(const Component& button, Requirements& r, int engineLevel) {
    r.Rule("game.json's quality list reaches level " + std::to_string(engineLevel), [&] {
        const std::vector<std::string>* known = r.Names("quality");
        const std::vector<std::string> levels =
            known ? *known : button.world().app().QualityNames();
        const int count = static_cast<int>(levels.size());
        // Levels count from 0, so level 5 needs six names. With four names the message says that a
        // click sets level 3, the last one. An empty list gives nothing to compare and is not
        // reported.
        if (count == 0 || engineLevel < count) return std::string();
        std::string listed;
        for (const std::string& n : levels)
            listed += (listed.empty() ? "'" : ", '") + n + "'";
        return r.Who() + " sets quality level " + std::to_string(engineLevel) +
               ", but game.json's quality.names lists " + std::to_string(count) + " level" +
               (count == 1 ? "" : "s") + " (" + listed + "), so a click sets '" + levels.back() +
               "' (level " + std::to_string(count - 1) +
               "); list six levels, from the cheapest (0) to the most expensive (5)";
    });
}

} // namespace gloam
