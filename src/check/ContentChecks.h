// Checks of the game folder's content beyond its scenes and templates: the dialogue
// databases, the lexicons, picture files and clip lengths of game.json.
#pragma once

#include "host/Requirements.h"
#include "kits/talkwork/DialogueDatabase.h"

#include <vector>

namespace gloam {
class Game;
class Diagnostics;
struct PlainAsset;
// A dialogue database of game.json with what reading its file gave (nothing tried when the
// entry names no file), so that check reads each file once.
struct LoadedDatabase {
    const PlainAsset* asset;
    talkwork::DatabaseLoadResult loaded;
};
std::vector<LoadedDatabase> LoadDatabases(const Game& game);
// The names of the game's content that components' settings refer to, for their rules:
// conversation titles and actors of the dialogue databases, tags of the scenes and templates.
ContentNames GameContentNames(const Game& game, const std::vector<LoadedDatabase>& databases);
// Checks of content the engine itself does not read (dialogue databases, lexicons).
void RunContentChecks(const Game& game, Diagnostics& diag,
                      const std::vector<LoadedDatabase>& databases);
void RunContentChecks(const Game& game, Diagnostics& diag);
} // namespace gloam
