// Writing and reading the translators' CSV form of a Lexicon.
#include "kits/talkwork/LexiconCsv.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace gloam::talkwork {

namespace {

// A cell is quoted only when it holds a comma, a quote or a line break, and quotes inside are
// doubled: say "hi" becomes "say ""hi""". Spaces at the ends need no quotes, because the reader
// keeps them.
void AppendCell(std::string& out, const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendRow(std::string& out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        AppendCell(out, cells[i]);
    }
    out += "\r\n";
}

// The offset of the first byte that does not belong to well-formed UTF-8; npos when none.
size_t FirstBadUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length of the sequence. A stray continuation
        // byte (10xxxxxx) or a byte from 0xF8 up matches none and gives 0.
        size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xE  ? 3
                   : (c >> 3) == 0x1E ? 4
                                      : 0;
        // A sequence cut off by the end of the text is reported at its lead byte. This test also
        // keeps the loop below within the text.
        if (n == 0 || i + n > s.size()) return i;
        // The lead byte's payload bits, to which each continuation byte adds six more. For D0 96:
        // 0x10, then 0x10 << 6 | 0x16 = 0x416.
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by length, and a value below its entry was written with too many
        // bytes. C0 80 decodes to 0, less than 0x80, and is refused.
        if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += n;
    }
    return std::string_view::npos;
}

// The first control character of a cell as "U+0000"; empty when there is none. A tab and
// the line breaks a quoted cell may hold are text; C0, DEL and C1 codes are not (a NUL cuts a
// text short in many programs, and each would be stored as a six-byte escape).
std::string FirstControl(std::string_view cell) {
    for (size_t i = 0; i < cell.size(); ++i) {
        const auto c = static_cast<unsigned char>(cell[i]);
        // 0x100 means nothing found, as the codes looked for all lie below it.
        unsigned code = 0x100;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) code = c;
        // U+0080 to U+009F are written in UTF-8 as C2 80 to C2 9F, so the second byte equals the
        // code. C2 A0, the no-break space, passes. The importer has checked the UTF-8 by then, so
        // C2 is always a lead byte here.
        if (c == 0xC2 && i + 1 < cell.size()) {
            const auto next = static_cast<unsigned char>(cell[i + 1]);
            if (next >= 0x80 && next <= 0x9F) code = next;
        }
        if (code < 0x100) {
            // "U+", four hex digits and the closing NUL take 7 bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "U+%04X", code);
            return buf;
        }
    }
    return {};
}

struct Record {
    std::vector<std::string> cells;
    size_t line = 1; // where the record starts
};

} // namespace

// Each row gets as many cells as the header, which LexiconFromCsv insists on. The stale marks have
// no place in the sheet, so they do not survive a trip through CSV.
std::string LexiconToCsv(const Lexicon& lexicon) {
    std::string out;
    std::vector<std::string> header{kCsvFieldColumn};
    header.insert(header.end(), lexicon.languages().begin(), lexicon.languages().end());
    AppendRow(out, header);
    for (const Lexicon::Field& f : lexicon.fields()) {
        std::vector<std::string> row{f.name};
        // A short list of texts is filled up with empty cells, and texts beyond the last language
        // are not written.
        for (size_t i = 0; i < lexicon.languages().size(); ++i)
            row.push_back(i < f.texts.size() ? f.texts[i] : std::string());
        AppendRow(out, row);
    }
    return out;
}

// Works in stages: check the bytes, split into records, then check control characters, header and
// rows. It returns at the first problem, and the lexicon is set only at the very end.
CsvImportResult LexiconFromCsv(std::string_view csv) {
    CsvImportResult result;
    // The UTF-8 byte order mark that some spreadsheet programs put first. Left in place it would
    // become part of the first cell, and the header test would fail.
    if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);

    // Split into records, keeping where each starts for messages.
    std::vector<Record> records;
    std::string where;
    // Fills in the error and hands back the result, so that a caller can leave with a single
    // return fail(...). Rows and lines count from 1.
    auto fail = [&](size_t row, size_t line, const std::string& message) {
        result.error =
            "row " + std::to_string(row) + " (line " + std::to_string(line) + "): " + message;
        return result;
    };
    if (const size_t bad = FirstBadUtf8(csv); bad != std::string_view::npos) {
        size_t line = 1, row = 1;
        bool quoted = false;
        for (size_t i = 0; i < bad; ++i) {
            if (csv[i] == '"') quoted = !quoted;
            if (csv[i] == '\n') {
                ++line;
                if (!quoted) ++row;
            }
        }
        return fail(row, line, "bytes that are not UTF-8; save the file as UTF-8");
    }
    size_t line = 1;
    size_t i = 0;
    // Each pass of this loop reads one record, and each pass of the inner loop reads one cell with
    // the separator after it. All of them advance the same position i. A line end at the close of
    // the file leaves nothing to read, so it adds no record.
    while (i < csv.size()) {
        Record rec;
        rec.line = line;
        std::string cell;
        bool endOfRecord = false;
        while (!endOfRecord) {
            cell.clear();
            // A cell counts as quoted only when the quote is its very first character. A space
            // before the quote makes it an unquoted cell, where a quote is an error.
            if (i < csv.size() && csv[i] == '"') {
                ++i;
                bool closed = false;
                while (i < csv.size()) {
                    const char c = csv[i++];
                    if (c == '"') {
                        // Two quotes in a row stand for one and do not close the cell: "a""b" is
                        // read as a"b.
                        if (i < csv.size() && csv[i] == '"') {
                            cell += '"';
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    // A line break inside quotes belongs to the cell. It moves the line count but
                    // does not end the record.
                    if (c == '\n') ++line;
                    cell += c;
                }
                // An unclosed quote swallows the rest of the file, so the message names the line
                // where the record starts, which is nearer to the mistake than the last line.
                if (!closed)
                    return fail(records.size() + 1, rec.line,
                                "a quoted cell is not closed; end it with a quote");
                if (i < csv.size() && csv[i] != ',' && csv[i] != '\r' && csv[i] != '\n')
                    return fail(records.size() + 1, line,
                                "text after a quoted cell; a quote inside a cell is written "
                                "twice (\"\")");
            } else {
                while (i < csv.size() && csv[i] != ',' && csv[i] != '\r' && csv[i] != '\n') {
                    if (csv[i] == '"')
                        return fail(records.size() + 1, line,
                                    "a quote inside a cell that does not start with one; quote "
                                    "the whole cell and write the quote twice (\"\")");
                    cell += csv[i++];
                }
            }
            rec.cells.push_back(cell);
            if (i >= csv.size()) {
                endOfRecord = true;
            } else if (csv[i] == ',') {
                ++i;
                if (i >= csv.size()) { // a last, empty cell
                    rec.cells.emplace_back();
                    endOfRecord = true;
                }
            } else { // a line end: CR LF, LF, or a lone CR
                // CR LF is taken as one line end, so the line count rises once and no blank record
                // appears between rows.
                if (csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++i;
                ++i;
                ++line;
                endOfRecord = true;
            }
        }
        records.push_back(std::move(rec));
    }

    // Blank lines at the end, as some editors leave them, are no rows.
    while (records.size() > 1 && records.back().cells.size() == 1 &&
           records.back().cells.front().empty())
        records.pop_back();
    // Nothing at all was in the file. One holding just blank lines keeps a single record, because
    // the loop above stops at one, and fails on its first cell instead.
    if (records.empty()) return fail(1, 1, "the file is empty; the first row is Field,en,...");
    auto failAt = [&](size_t row, size_t column, size_t at, const std::string& message) {
        result.error = "row " + std::to_string(row) + ", column " + std::to_string(column) +
                       " (line " + std::to_string(at) + "): " + message;
        return result;
    };
    // Runs before the header is compared, so that an invisible character in a header cell is named
    // as such and not shown as a puzzling mismatch. The line given is where the record starts.
    for (size_t r = 0; r < records.size(); ++r)
        for (size_t c = 0; c < records[r].cells.size(); ++c)
            if (const std::string code = FirstControl(records[r].cells[c]); !code.empty())
                return failAt(r + 1, c + 1, records[r].line,
                              "a control character (" + code +
                                  ") in the cell; delete it (a tab or a line break is fine)");
    const Record& header = records.front();
    if (header.cells.front() != kCsvFieldColumn)
        return fail(1, 1,
                    "the first cell is '" + header.cells.front() + "'; the header row is " +
                        kCsvFieldColumn + " and then the language codes, e.g. Field,en,ru");
    // Guarantees at least one language and a header of two or more cells, which the checks on the
    // rows rely on.
    if (header.cells.size() < 2)
        return fail(1, 1, "no language codes after " + std::string(kCsvFieldColumn));
    std::vector<std::string> languages(header.cells.begin() + 1, header.cells.end());
    // Language c stands in sheet column c + 2, as columns count from 1 and the first holds the
    // field names. For en,ru,en the message names column 4 and also column 2.
    for (size_t c = 0; c < languages.size(); ++c) {
        if (languages[c].empty())
            return failAt(1, c + 2, 1,
                          "the header cell is empty; give the column a language code, or delete "
                          "the column if it is a stray one");
        for (size_t before = 0; before < c; ++before)
            if (languages[before] == languages[c])
                return failAt(1, c + 2, 1,
                              "language '" + languages[c] + "' is listed twice (also column " +
                                  std::to_string(before + 2) + "); keep one column per language");
    }
    Lexicon lex;
    lex.SetLanguages(languages);
    // Starts after the header. Messages use r + 1, so that the numbers match the rows a
    // spreadsheet shows when no rows are hidden.
    for (size_t r = 1; r < records.size(); ++r) {
        const Record& rec = records[r];
        // A blank line between rows is a record with one cell, so it is refused here. Only those
        // at the end of the file are dropped.
        if (rec.cells.size() != header.cells.size())
            return fail(r + 1, rec.line,
                        std::to_string(rec.cells.size()) + " cells where the header has " +
                            std::to_string(header.cells.size()) +
                            "; give a field name and one text per language");
        if (rec.cells.front().empty()) return fail(r + 1, rec.line, "the field name is empty");
        // The cells after the name are already in the order of the languages, so they become the
        // texts unchanged.
        Lexicon::Field field{rec.cells.front(), {rec.cells.begin() + 1, rec.cells.end()}};
        const std::string name = field.name;
        if (!lex.AddField(std::move(field)))
            return fail(r + 1, rec.line, "field '" + name + "' is given twice");
    }
    result.lexicon = std::move(lex);
    return result;
}

// Writes the sheet and reads it back, so the reader's own rules decide and need no second copy
// here. This finds repeated codes, empty field names and control characters, among others. It
// tests that the sheet can be read, not that the texts come back equal.
std::string CsvRoundTripProblem(const Lexicon& lexicon) {
    const auto& languages = lexicon.languages();
    // Tested ahead of the trip so that the message can point into the JSON file rather than at a
    // column. Languages count from 0 here, as in the pointer.
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i].empty())
            return "language " + std::to_string(i) + " has no code (/languages/" +
                   std::to_string(i) +
                   "); a sheet's column needs one: give it a code such as \"en\"";
    const CsvImportResult back = LexiconFromCsv(LexiconToCsv(lexicon));
    return back ? std::string() : "its sheet would not read back: " + back.error;
}

namespace {

// A field's texts laid out for `to` from the columns of `from`; "" where it has none.
std::vector<std::string> Remap(const std::vector<std::string>& texts,
                               const std::vector<std::string>& from,
                               const std::vector<std::string>& to) {
    // Starts with one empty text per target column, so the result has the full width. Texts {"A",
    // "B"} from en, ru to ru, en, de give {"B", "A", ""}.
    std::vector<std::string> out(to.size());
    for (size_t i = 0; i < to.size(); ++i)
        for (size_t j = 0; j < from.size() && j < texts.size(); ++j)
            if (from[j] == to[i]) out[i] = texts[j];
    return out;
}

bool Listed(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

// Settles the columns first, then merges the table's fields in their order, then appends those
// only the sheet has. Both inputs stay untouched. The errors arise while the columns are settled,
// before any field is merged, though the report may then already hold entries.
CsvMergeResult MergeCsvSheet(const Lexicon& table, const Lexicon& sheet,
                             const CsvMergeOptions& options) {
    CsvMergeResult result;
    CsvMergeReport& report = result.report;
    const std::vector<std::string>& old = table.languages();
    const std::vector<std::string>& given = sheet.languages();

    // Languages: the table's (those the sheet lacks kept, or removed), then the sheet's new ones.
    std::vector<std::string> languages;
    // A table with en, ru and a sheet with en, de give en, ru, de, or en, de when missing ones are
    // removed. The table's order wins over the sheet's.
    for (const std::string& l : old) {
        if (Listed(given, l)) {
            languages.push_back(l);
        } else if (options.removeMissing) {
            report.removed.push_back("language '" + l + "'");
        } else {
            languages.push_back(l);
            report.kept.push_back("language '" + l + "' (not in the sheet)");
        }
    }
    for (const std::string& l : given)
        if (!Listed(old, l)) {
            languages.push_back(l);
            report.added.push_back("language '" + l + "'");
        }
    if (!options.defaultLanguage.empty()) {
        auto it = std::find(languages.begin(), languages.end(), options.defaultLanguage);
        if (it == languages.end()) {
            result.error =
                "no column of the table or the sheet is language '" + options.defaultLanguage + "'";
            return result;
        }
        if (it != languages.begin()) {
            // Rotating moves the chosen language to the front and keeps the others in order: en,
            // ru, de with de chosen becomes de, en, ru. Texts follow later, since Remap places
            // them by code.
            std::rotate(languages.begin(), it, it + 1);
            report.changed.push_back("default language, now '" + options.defaultLanguage + "'");
        }
    }
    if (languages.empty()) {
        result.error = "the table would have no language left";
        return result;
    }

    Lexicon merged;
    merged.name = table.name;
    merged.SetLanguages(languages);
    for (const Lexicon::Field& field : table.fields()) {
        // Null means that the sheet lacks the field. Without removal such a field still passes
        // through the steps below, to be laid out for the new columns.
        const Lexicon::Field* update = sheet.FindField(field.name);
        if (!update) {
            if (options.removeMissing) {
                report.removed.push_back("field '" + field.name + "'");
                continue;
            }
            report.kept.push_back("field '" + field.name + "' (not in the sheet)");
        }
        // The table's own texts are laid out first, and the sheet's are then written over them
        // column by column.
        Lexicon::Field out{field.name, Remap(field.texts, old, languages), {}};
        // A mark is dropped when its language is gone or has become the first, since ParseLexicon
        // refuses a file that marks the first language as stale.
        for (const std::string& l : field.stale)
            if (Listed(languages, l) && l != languages.front()) out.stale.push_back(l);
        if (update) {
            // Same width and order as out.texts, so the two can be compared by index.
            const std::vector<std::string> texts = Remap(update->texts, given, languages);
            std::vector<bool> written(languages.size(), false);
            for (size_t i = 0; i < languages.size(); ++i) {
                // A language the sheet lacks must be skipped: Remap gives it empty text, which
                // would otherwise look like a cleared cell.
                if (!Listed(given, languages[i]) || texts[i] == out.texts[i]) continue;
                const std::string what = "'" + field.name + "' in " + languages[i];
                // An empty cell erases a text only when removal is asked for. Otherwise the old
                // text stays and is reported as kept.
                if (!texts[i].empty() || options.removeMissing) {
                    out.texts[i] = texts[i];
                    written[i] = true;
                    (texts[i].empty() ? report.removed : report.changed).push_back(what);
                } else {
                    report.kept.push_back(what + " (empty in the sheet)");
                }
            }
            // A new text in the first language leaves the translations not written with it
            // older than their source; a translation written now is current again.
            for (size_t i = 1; i < languages.size(); ++i) {
                // Example: the sheet changes en from "Play" to "Start" and leaves ru alone, so ru
                // is marked stale. If it changes ru too, an existing mark is lifted. An empty
                // translation gets no mark, as there is no text to be out of date.
                const bool isStale = Listed(out.stale, languages[i]);
                if (written[i] && isStale)
                    std::erase(out.stale, languages[i]);
                else if (written[0] && !written[i] && !out.texts[i].empty() && !isStale)
                    out.stale.push_back(languages[i]);
            }
        }
        // A field nothing touched keeps its texts as they were written.
        if (!update && languages == old) out.texts = field.texts;
        // Remap fills short lists up to full width, so {"New Game"} would turn into {"New Game",
        // ""} and show as a change in the saved file. Taking the originals avoids that, but fits
        // only while the columns are the same.
        if (!update && languages == old) out.stale = field.stale;
        merged.AddField(std::move(out));
    }
    // New fields go after the existing ones in the sheet's order. They start without stale marks,
    // as a sheet carries none.
    for (const Lexicon::Field& field : sheet.fields()) {
        if (table.HasField(field.name)) continue;
        merged.AddField({field.name, Remap(field.texts, given, languages), {}});
        report.added.push_back("field '" + field.name + "'");
    }
    // Only a real change of the column order is one: a table without languages takes the
    // sheet's.
    if (old.empty())
        std::erase_if(report.changed,
                      [](const std::string& s) { return s.starts_with("default"); });
    result.lexicon = std::move(merged);
    return result;
}

} // namespace gloam::talkwork
