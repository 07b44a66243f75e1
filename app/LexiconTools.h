// The translators' tools: lexicon checks for `gloam check`, and `gloam lexicon export` /
// `import` between a game's Lexicon and a CSV table.
#pragma once

#include <string>

namespace gloam {

class Game;
class Diagnostics;

// Every lexicon's file; texts empty or missing in a listed language; and every label
// localiser in the scenes and templates whose label text names no field of its table (or
// of a default table named by a TalkworkController).
void CheckLexicons(const Game& game, Diagnostics& diag);

// Both answer the command's exit code and print what they did or why not.
int ExportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile);
// Writes the lexicon's file only when the whole table fits; otherwise changes nothing.
int ImportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile);

} // namespace gloam
