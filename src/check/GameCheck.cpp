// The whole check of a game folder, in the order its problems are printed.
#include "check/GameCheck.h"

#include "check/ContentChecks.h"
#include "check/InputNames.h"
#include "engine/Diagnostics.h"
#include "engine/Engine.h"
#include "engine/Game.h"
#include "engine/InputScript.h"

namespace gloam {

// The order carries data as well as printing order: the content names are gathered before the
// scenes, whose rules use them, and `inspect` fills `names` from each scene and template built, so
// the input script can be checked only after both loops.
GameCheckCounts CheckGame(const Game& game, const Registry& registry, Diagnostics& diag,
                          const std::string& inputFile) {
    GameCheckCounts counts;
    ScriptNames names;
    auto inspect = [&names](const std::vector<GameObject*>& roots) { names.Add(roots); };
    const std::vector<LoadedDatabase> databases = LoadDatabases(game);
    const ContentNames content = GameContentNames(game, databases);
    for (const std::string& s : game.sceneNames()) {
        Engine::CheckScene(game, registry, s, diag, inspect, &content);
        ++counts.scenes;
    }
    for (const Asset* a : game.assets().All())
        if (a->kind == AssetKind::Template) {
            Engine::CheckTemplate(game, registry, *static_cast<const Template*>(a), diag, inspect,
                                  &content);
            ++counts.templates;
        }
    // Counts all assets, templates included, so a template appears in both `templates` and
    // `assets`.
    counts.assets = game.assets().All().size();
    RunContentChecks(game, diag, databases);
    if (!inputFile.empty()) {
        InputScript script;
        // CheckInputNames reads the script's values without testing their types, so it runs only
        // on a script that Load has accepted.
        if (script.Load(inputFile, diag)) CheckInputNames(inputFile, game, names, diag);
    }
    return counts;
}

} // namespace gloam
