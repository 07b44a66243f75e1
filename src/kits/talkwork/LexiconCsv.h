// A Lexicon as a CSV table for translators (RFC 4180, UTF-8): a header row "Field" followed
// by the language codes in column order, then one row per field with its name and one text
// per language. Cells holding a comma, a quote or a line break are quoted, quotes doubled;
// rows end in CR LF. A text missing from a field is written as an empty cell.
#pragma once

#include "kits/talkwork/Lexicon.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::talkwork {

inline constexpr const char* kCsvFieldColumn = "Field";

std::string LexiconToCsv(const Lexicon& lexicon);

struct CsvImportResult {
    std::optional<Lexicon> lexicon; // absent when the table does not fit
    // What is wrong and where: "row 4 (line 5): ..." (the header is row 1).
    std::string error;
    explicit operator bool() const { return lexicon.has_value(); }
};

// Reads the table back, in the sheet's own column order. Accepts a leading UTF-8 byte-order
// mark and LF as well as CR LF line ends; refuses a header that is not "Field" and unique,
// non-empty language codes, a row whose cell count differs from the header's, an empty or
// repeated field name, a stray or unclosed quote, bytes that are not UTF-8, and control
// characters (a tab and the line breaks of a quoted cell excepted), each with its row and,
// for a cell, its column.
CsvImportResult LexiconFromCsv(std::string_view csv);

// Why the sheet form of `lexicon` would not read back (an empty or repeated language code, a
// control character, ...); empty when it would.
std::string CsvRoundTripProblem(const Lexicon& lexicon);

struct CsvMergeOptions {
    // Delete the fields (and languages) of the table that the sheet lacks, and clear texts
    // that the sheet leaves empty; without it they are kept.
    bool removeMissing = false;
    // The language to make the table's first (default) column; empty keeps the table's.
    std::string defaultLanguage;
};

// What a merge did, for the translator: "field 'A'", "'A' in ru", "language 'de'".
struct CsvMergeReport {
    std::vector<std::string> added, changed, kept, removed;
    bool Changes() const { return !added.empty() || !changed.empty() || !removed.empty(); }
};

struct CsvMergeResult {
    std::optional<Lexicon> lexicon;
    CsvMergeReport report;
    std::string error; // when the options don't fit (a default language no column has)
    explicit operator bool() const { return lexicon.has_value(); }
};

// The table with the sheet's texts merged in, languages matched by code, not by column: a
// sheet's field updates the table's, a new field or language is added after the others, and a
// text the sheet leaves empty, a field or a language it lacks are kept (see CsvMergeOptions).
// The table's first language stays first unless the options name another; a table with no
// languages yet takes the sheet's order.
CsvMergeResult MergeCsvSheet(const Lexicon& table, const Lexicon& sheet,
                             const CsvMergeOptions& options = {});

} // namespace gloam::talkwork
