// A Lexicon as a CSV table for translators (RFC 4180, UTF-8): a header row "Field" followed
// by the language codes in column order, then one row per field with its name and one text
// per language. Cells holding a comma, a quote or a line break are quoted, quotes doubled;
// rows end in CR LF. A text missing from a field is written as an empty cell.
#pragma once

#include "kits/talkwork/Lexicon.h"

#include <optional>
#include <string>
#include <string_view>

namespace gloam::talkwork {

inline constexpr const char* kCsvFieldColumn = "Field";

std::string LexiconToCsv(const Lexicon& lexicon);

struct CsvImportResult {
    std::optional<Lexicon> lexicon; // absent when the table does not fit
    // What is wrong and where: "row 4 (line 5): ..." (the header is row 1).
    std::string error;
    explicit operator bool() const { return lexicon.has_value(); }
};

// Reads the table back. Accepts a leading UTF-8 byte-order mark and LF as well as CR LF
// line ends; refuses a header that is not "Field" and unique language codes, a row whose
// cell count differs from the header's, an empty or repeated field name, a stray or
// unclosed quote, and bytes that are not UTF-8.
CsvImportResult LexiconFromCsv(std::string_view csv);

} // namespace gloam::talkwork
