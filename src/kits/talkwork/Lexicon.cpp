// Text tables: lookup with the default-language rule, and their JSON file form.
#include "kits/talkwork/Lexicon.h"

#include "host/FileText.h"
#include "host/JsonText.h"
#include "host/Suggest.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

namespace gloam::talkwork {

using nlohmann::json;

// The index holds a field's position in fields_ rather than a pointer, so it stays right when the
// vector grows and moves its elements. Fields are never taken out here, so a position once given
// does not shift.
bool Lexicon::AddField(Field field) {
    if (index_.find(field.name) != index_.end()) return false;
    // The size before the push_back is the position the field is about to take. The name must be
    // copied into the index first, because the next line moves the field away.
    index_.emplace(field.name, fields_.size());
    fields_.push_back(std::move(field));
    return true;
}

// The pointer leads into fields_, so a later AddField may leave it dangling when the vector
// reallocates. Use it before the table is changed.
const Lexicon::Field* Lexicon::FindField(std::string_view field) const {
    auto it = index_.find(field);
    return it == index_.end() ? nullptr : &fields_[it->second];
}

// Codes are compared exactly, so "EN" does not match "en". Were a code listed twice, the leftmost
// column would win.
int Lexicon::LanguageIndex(std::string_view language) const {
    for (size_t i = 0; i < languages_.size(); ++i)
        if (languages_[i] == language) return static_cast<int>(i);
    return -1;
}

std::string Lexicon::GetText(std::string_view field, std::string_view language,
                             bool useDefaultForUndefined) const {
    const Field* f = FindField(field);
    if (!f) return {};
    // An unknown language gives -1, which fails the range test below and leaves the default rule
    // to decide. With languages en, ru and texts {"New Game"}, "ru" gives column 1, past the one
    // text, so the result is "New Game" with the default rule and empty without it.
    const int column = language.empty() ? 0 : LanguageIndex(language);
    if (column >= 0 && static_cast<size_t>(column) < f->texts.size() &&
        !f->texts[static_cast<size_t>(column)].empty())
        return f->texts[static_cast<size_t>(column)];
    // The first text may itself be empty, so a caller can get empty text even with the default
    // rule on.
    if (useDefaultForUndefined && !f->texts.empty()) return f->texts.front();
    return {};
}

std::string LexiconProblem::Text() const {
    return file + ": " + (pointer.empty() ? "" : pointer + ": ") + message;
}

namespace {
constexpr size_t kMaxDepth = 256; // as for every other content file
} // namespace

LexiconLoadResult ParseLexicon(std::string_view text, std::string_view fileName) {
    LexiconLoadResult result;
    const std::string file(fileName);
    auto problem = [&](std::string pointer, std::string message) {
        result.problems.push_back({file, std::move(pointer), std::move(message)});
    };
    // Measured on the raw text before any JSON tree is built. A depth of 256 passes and 257 is
    // refused.
    if (JsonNestingDepth(text) > kMaxDepth) {
        problem("", "nests deeper than " + std::to_string(kMaxDepth) + " levels of [ and {");
        return result;
    }
    // The false turns exceptions off: a syntax error comes back as a discarded value, which must
    // be tested before root is used.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        problem("", "not valid JSON");
        return result;
    }
    if (!root.is_object()) {
        problem("", "expected {\"languages\": [\"en\", ...], \"fields\": [...]}");
        return result;
    }
    // From here on problems are collected instead of returned, so one load reports many mistakes
    // at once. An unknown key alone is enough to withhold the lexicon at the end.
    for (auto& [key, value] : root.items())
        if (key != "languages" && key != "fields")
            problem("/" + key, "unknown key '" + key + "'; expected languages or fields" +
                                   DidYouMean(key, {"languages", "fields"}));
    Lexicon lex;
    std::vector<std::string> languages;
    const auto lit = root.find("languages");
    if (lit == root.end() || !lit->is_array() || lit->empty()) {
        problem("/languages", "expected a list of one or more language codes such as \"en\"");
    } else {
        std::set<std::string> seen;
        for (size_t i = 0; i < lit->size(); ++i) {
            const json& code = (*lit)[i];
            const std::string at = "/languages/" + std::to_string(i);
            if (!code.is_string()) {
                problem(at, "expected a language code such as \"en\"");
                continue;
            }
            // A repeated code is reported but still pushed below, so that it counts as a column
            // when the number of texts per field is checked.
            if (!seen.insert(code.get<std::string>()).second)
                problem(at, "language '" + code.get<std::string>() + "' is listed twice");
            languages.push_back(code.get<std::string>());
        }
    }
    // Must come before the fields are read, because the check of "stale" asks lex for the column
    // of each code.
    lex.SetLanguages(languages);
    // "fields" may be left out, which gives a table with languages and no rows. Present but not a
    // list is an error.
    const auto fit = root.find("fields");
    if (fit != root.end() && !fit->is_array()) {
        problem("/fields", "expected a list of {\"name\": ..., \"texts\": [...]}");
    } else if (fit != root.end()) {
        for (size_t i = 0; i < fit->size(); ++i) {
            const json& entry = (*fit)[i];
            const std::string at = "/fields/" + std::to_string(i);
            if (!entry.is_object()) {
                problem(at, "expected {\"name\": ..., \"texts\": [...]}");
                continue;
            }
            // Any fault in the entry clears this flag, yet the remaining checks still run so that
            // all its faults are reported. The entry is then skipped rather than added half read.
            bool ok = true;
            for (auto& [key, value] : entry.items())
                if (key != "name" && key != "texts" && key != "stale") {
                    problem(at + "/" + key, "unknown key '" + key +
                                                "'; expected name, texts or stale" +
                                                DidYouMean(key, {"name", "texts", "stale"}));
                    ok = false;
                }
            Lexicon::Field field;
            const auto name = entry.find("name");
            if (name == entry.end() || !name->is_string() || name->get<std::string>().empty()) {
                problem(at + "/name", "expected the field's name, a text that is not empty");
                ok = false;
            } else {
                field.name = name->get<std::string>();
            }
            // Without "texts" the field exists but every lookup in it gives empty text.
            const auto texts = entry.find("texts");
            if (texts != entry.end()) {
                if (!texts->is_array()) {
                    problem(at + "/texts", "expected a list of texts, one per language");
                    ok = false;
                } else {
                    for (size_t t = 0; t < texts->size(); ++t) {
                        if (!(*texts)[t].is_string()) {
                            problem(at + "/texts/" + std::to_string(t), "expected a text");
                            ok = false;
                            continue;
                        }
                        field.texts.push_back((*texts)[t].get<std::string>());
                    }
                    // Skipped when no language could be read, so that one broken language list is
                    // not reported again for every field. Fewer texts than languages are accepted:
                    // with two languages, one text passes and three are refused.
                    if (!languages.empty() && field.texts.size() > languages.size()) {
                        problem(at + "/texts",
                                std::to_string(field.texts.size()) + " texts for " +
                                    std::to_string(languages.size()) +
                                    " languages; give one text per language, in their order");
                        ok = false;
                    }
                }
            }
            if (const auto stale = entry.find("stale"); stale != entry.end()) {
                // When "stale" is not a list this keeps the loop from running at all, and the
                // fault is reported once after it.
                const bool list = stale->is_array();
                for (size_t t = 0; list && t < stale->size(); ++t) {
                    const json& code = (*stale)[t];
                    // Zero or less covers both refusals: -1 is a code the table lacks, and 0 is
                    // the first language, the source that translations are measured against. With
                    // en, ru the code "ru" gives 1 and is taken.
                    if (!code.is_string() || lex.LanguageIndex(code.get<std::string>()) <= 0) {
                        problem(at + "/stale/" + std::to_string(t),
                                "expected a language of the table other than the first");
                        ok = false;
                    } else {
                        field.stale.push_back(code.get<std::string>());
                    }
                }
                if (!list) {
                    problem(at + "/stale", "expected a list of language codes");
                    ok = false;
                }
            }
            if (!ok) continue;
            // Copied because the field is moved into AddField, and the message about a duplicate
            // still needs the name.
            const std::string fieldName = field.name;
            if (!lex.AddField(std::move(field)))
                problem(at + "/name", "field '" + fieldName + "' is defined twice");
        }
    }
    // All or nothing: a single problem anywhere leaves the lexicon absent, so no caller works with
    // a partly read table.
    if (result.problems.empty()) result.lexicon = std::move(lex);
    return result;
}

LexiconLoadResult LoadLexiconFile(const std::string& gameFolder, std::string_view relativePath) {
    const std::filesystem::path gameDirectory(gameFolder);
    const std::string shown(relativePath);
    LexiconLoadResult result;
    const std::filesystem::path relative(shown);
    // On Windows a path such as "C:main.json" counts as relative although it names a drive, hence
    // the separate test for a root name.
    bool inside = !relative.empty() && relative.is_relative() && !relative.has_root_name();
    // Any ".." part is refused, even in a path like "a/../b.json" that would end up inside the
    // folder.
    for (const auto& part : relative)
        inside = inside && part != "..";
    if (!inside) {
        result.problems.push_back({shown, "", "a lexicon path must stay inside the game folder"});
        return result;
    }
    const std::filesystem::path full = gameDirectory / relative;
    // With the error code argument the test does not throw. A missing file, a folder and a failed
    // status query all end in the same message.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) {
        result.problems.push_back(
            {shown, "", "not found in the game folder " + gameDirectory.string()});
        return result;
    }
    std::string text, why;
    if (!ReadWholeFile(full, kMaxContentFileBytes, text, why)) {
        result.problems.push_back({shown, "", why});
        return result;
    }
    // The relative path is passed on as the file name, so parse problems and load problems name
    // the file alike.
    return ParseLexicon(text, shown);
}

std::string LexiconToText(const Lexicon& lexicon) {
    // Texts stay UTF-8 as written; invalid bytes are replaced rather than thrown on.
    auto quote = [](const std::string& s) {
        // An indent of -1 keeps the value on one line, and dump adds the quotes and escapes. A
        // line break inside a text becomes \n, which preserves the layout of one field per line.
        return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
    };
    std::string out = "{\n  \"languages\": [";
    for (size_t i = 0; i < lexicon.languages().size(); ++i)
        out += (i ? ", " : "") + quote(lexicon.languages()[i]);
    out += "],\n  \"fields\": [";
    const auto& fields = lexicon.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // The comma goes before each field but the first, as JSON allows none after the last.
        out += i ? ",\n    " : "\n    ";
        out += "{\"name\": " + quote(fields[i].name) + ", \"texts\": [";
        for (size_t t = 0; t < fields[i].texts.size(); ++t)
            out += (t ? ", " : "") + quote(fields[i].texts[t]);
        out += "]";
        // Written only when there are marks, so a field without any has no "stale" key.
        if (!fields[i].stale.empty()) {
            out += ", \"stale\": [";
            for (size_t t = 0; t < fields[i].stale.size(); ++t)
                out += (t ? ", " : "") + quote(fields[i].stale[t]);
            out += "]";
        }
        out += "}";
    }
    // An empty table closes its list on the same line, as "fields": [].
    out += fields.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

} // namespace gloam::talkwork
