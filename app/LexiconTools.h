// The translators' tools: `gloam lexicon export` / `import` between a game's Lexicon and a
// CSV table.
#pragma once

#include "kits/talkwork/LexiconCsv.h"

#include <string>

namespace gloam {

// Both answer the command's exit code and print what they did or why not.
int ExportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile);
// Merges the sheet into the lexicon (see talkwork::MergeCsvSheet), prints what it added,
// changed, removed and kept, and writes the lexicon's file only when the whole sheet fits and
// the result loads; otherwise changes nothing.
int ImportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile,
                  const talkwork::CsvMergeOptions& options = {});

// Per lexicon (or the one named) and per language after the first: the fields whose text is
// missing, empty, or older than the first language's text (see Lexicon::Field::stale).
int LexiconStatus(const std::string& gameDir, const std::string& name);

} // namespace gloam
