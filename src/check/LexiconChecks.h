// The lexicons' own checks and those of the label localisers that read them.
#pragma once

#include <string>
#include <vector>

namespace gloam {

class Game;
class Diagnostics;

// The languages a dialogue database file is written in.
struct DatabaseLanguages {
    std::string file;
    std::vector<std::string> languages;
};

// Every lexicon's file; texts empty or missing in a listed language; languages of the dialogue
// databases a lexicon lacks (its labels would warn in that language); and every label
// localiser in the scenes and templates whose label text names no field of its table (or of a
// default table named by a TalkworkController).
void CheckLexicons(const Game& game, Diagnostics& diag,
                   const std::vector<DatabaseLanguages>& dialogueLanguages = {});

} // namespace gloam
