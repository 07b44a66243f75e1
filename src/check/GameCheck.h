// `gloam check`: every problem of a loaded game folder, found without running it. Each scene
// and template is built with the registry's components (their settings, handles and
// requirement rules), then the content the engine does not read itself is checked, and an
// input script's names against what the game has.
#pragma once

#include <cstddef>
#include <string>

namespace gloam {

class Game;
class Registry;
class Diagnostics;

struct GameCheckCounts {
    size_t scenes = 0, templates = 0, assets = 0;
};

// Adds every problem to `diag`. `inputFile`, when not empty, is an input script to check too.
GameCheckCounts CheckGame(const Game& game, const Registry& registry, Diagnostics& diag,
                          const std::string& inputFile = {});

} // namespace gloam
