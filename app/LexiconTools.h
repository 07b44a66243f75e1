// The translators' tools: `gloam lexicon export` / `import` between a game's Lexicon and a
// CSV table.
#pragma once

#include <string>

namespace gloam {

// Both answer the command's exit code and print what they did or why not.
int ExportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile);
// Writes the lexicon's file only when the whole table fits; otherwise changes nothing.
int ImportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile);

} // namespace gloam
