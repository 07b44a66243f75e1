// Talkwork's text tables: a Lexicon has language codes as its columns (the first is the
// default language) and named fields as its rows, each with one text per language. Read from
// and written to JSON files of the game folder (game.json "lexicons").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::talkwork {

class Lexicon {
public:
    struct Field {
        std::string name;
        // One text per language, in column order; a shorter list has no text in the rest.
        std::vector<std::string> texts;
        // Languages whose text was written for an earlier text of the first language: an
        // import that changes the first language's text marks the others it leaves alone.
        std::vector<std::string> stale;
    };

    // The table's printed form in messages: its game.json name.
    std::string name;

    const std::vector<std::string>& languages() const { return languages_; }
    const std::vector<Field>& fields() const { return fields_; }
    void SetLanguages(std::vector<std::string> languages) { languages_ = std::move(languages); }
    // False (nothing added) when a field of that name exists already.
    bool AddField(Field field);

    // Exactly that name, case-sensitive.
    bool HasField(std::string_view field) const { return index_.find(field) != index_.end(); }
    const Field* FindField(std::string_view field) const;
    // The column of a language code; -1 when the table does not list it.
    int LanguageIndex(std::string_view language) const;
    // The field's text in the column of `language` (the first column when `language` is
    // empty). When that text is empty or missing, the first column's text if
    // `useDefaultForUndefined`, else the empty text. An unknown field gives the empty text.
    std::string GetText(std::string_view field, std::string_view language,
                        bool useDefaultForUndefined) const;

private:
    std::vector<std::string> languages_;
    std::vector<Field> fields_;
    std::map<std::string, size_t, std::less<>> index_;
};

struct LexiconProblem {
    std::string file;
    std::string pointer; // JSON pointer of the offending value; empty for the whole file
    std::string message;
    std::string Text() const;
};

struct LexiconLoadResult {
    std::optional<Lexicon> lexicon; // absent when there is any problem
    std::vector<LexiconProblem> problems;
    explicit operator bool() const { return lexicon.has_value(); }
};

// Reads the file form:
//   {"languages": ["en", "ru"],
//    "fields": [{"name": "Menu.NewGame", "texts": ["New Game", "Новая игра"]}, ...]}
// with, on a field, "stale": ["ru"] for translations older than the first language's text.
// `fileName` names the file in problems.
LexiconLoadResult ParseLexicon(std::string_view text, std::string_view fileName);
// Reads `relativePath` inside the game folder; a path that would leave it is refused. The folder
// is a plain string (a std::filesystem::path converts), so this header needs no <filesystem>.
LexiconLoadResult LoadLexiconFile(const std::string& gameDirectory, std::string_view relativePath);
// The file form, one field per line, so that a file written by this reads back equal and
// a change shows as a line in a diff.
std::string LexiconToText(const Lexicon& lexicon);

} // namespace gloam::talkwork
