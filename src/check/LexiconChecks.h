// The lexicons' own checks and those of the label localisers that read them.
#pragma once

namespace gloam {

class Game;
class Diagnostics;

// Every lexicon's file; texts empty or missing in a listed language; and every label
// localiser in the scenes and templates whose label text names no field of its table (or
// of a default table named by a TalkworkController).
void CheckLexicons(const Game& game, Diagnostics& diag);

} // namespace gloam
