// Every component class the game's scenes can name.
#pragma once

#include "host/Requirements.h"

namespace gloam {
class Registry;
class Game;
class Diagnostics;
void RegisterAllComponents(Registry& r);
// A registry holding every component class, built once on first use.
const Registry& GameRegistry();
// The names of the game's content that components' settings refer to, for their rules:
// conversation titles and actors of the dialogue databases, tags of the scenes and templates.
ContentNames GameContentNames(const Game& game);
// Checks of content the engine itself does not read (dialogue databases, lexicons).
void RunContentChecks(const Game& game, Diagnostics& diag);
} // namespace gloam
