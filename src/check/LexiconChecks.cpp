// The lexicons' checks: each file, its texts, and the label localisers that name its fields.
#include "check/LexiconChecks.h"

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/Suggest.h"
#include "kits/talkwork/Lexicon.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace gloam {

using nlohmann::json;

namespace {

// A text value of a scene file; the empty text when it is absent or not a text.
std::string TextOf(const json& c, const char* key) {
    // On a value that is not an object, find gives end(), so a number or list where an object was
    // expected reads as empty text, the same as an absent key.
    const auto it = c.find(key);
    return it != c.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first component of a type on an object of a scene file, and its JSON path.
const json* ComponentOf(const json& object, const std::string& type, const std::string& at,
                        std::string& path) {
    // An object without a component list, or with one that is not an array, counts as having no
    // such component.
    const auto comps = object.find("components");
    if (comps == object.end() || !comps->is_array()) return nullptr;
    for (size_t i = 0; i < comps->size(); ++i) {
        const json& c = (*comps)[i];
        if (c.is_object() && TextOf(c, "type") == type) {
            // Written only on a match: with `at` "/objects/2", a match in the first slot gives
            // "/objects/2/components/0". Without one the caller's string stays as it was, so it
            // means something only when the result is non-null.
            path = at + "/components/" + std::to_string(i);
            return &c;
        }
    }
    return nullptr;
}

// Visits parents before their children and hands `fn` each object with its JSON pointer: the
// second child of the first root gets `at` + "/0/children/1". Anything but an array ends that
// branch quietly.
template <class Fn> void ForEachObject(const json& objects, const std::string& at, const Fn& fn) {
    if (!objects.is_array()) return;
    for (size_t i = 0; i < objects.size(); ++i) {
        const json& o = objects[i];
        // Skipped entries still use up an index, so the pointers keep matching positions in the
        // file.
        if (!o.is_object()) continue;
        const std::string path = at + "/" + std::to_string(i);
        fn(o, path);
        if (o.contains("children")) ForEachObject(o["children"], path + "/children", fn);
    }
}

} // namespace

// Works in three passes whose order matters: the lexicons are loaded and checked, then the default
// tables are gathered from all scenes and templates, and only then is each localiser judged, since
// its table may be named by a controller in another file.
void CheckLexicons(const Game& game, Diagnostics& diag,
                   const std::vector<DatabaseLanguages>& dialogueLanguages) {
    // An entry without a value marks a lexicon that exists as an asset but could not be loaded; a
    // name with no entry is no lexicon asset at all.
    std::map<std::string, std::optional<talkwork::Lexicon>> loaded;
    for (const Asset* a : game.assets().All()) {
        if (a->kind != AssetKind::Lexicon) continue;
        const auto* asset = static_cast<const PlainAsset*>(a);
        if (asset->file.empty()) {
            diag.Add("game.json", "/assets/lexicons/" + a->name,
                     "expected the lexicon file's path, e.g. \"lexicons/" + a->name + ".json\"");
            // Indexing alone inserts the valueless entry.
            loaded[a->name];
            continue;
        }
        auto result = talkwork::LoadLexiconFile(game.dir(), asset->file);
        // Passed on before the result is tested, so problems found in a lexicon that did load are
        // reported too.
        for (const auto& p : result.problems)
            diag.Add(p.file, p.pointer, p.message);
        if (!result) {
            loaded[a->name];
            continue;
        }
        // `lex` and `languages` refer into `result`, so they may be used only until the lexicon is
        // moved out at the end of this pass.
        const talkwork::Lexicon& lex = *result.lexicon;
        const auto& languages = lex.languages();
        // A language the conversations switch to that the table lacks: every label reading it
        // warns and keeps its old text.
        std::set<std::string> reported;
        // `reported` spans all databases: a language that two of them use and the lexicon lacks is
        // reported once, naming the first.
        for (const DatabaseLanguages& db : dialogueLanguages)
            for (const std::string& l : db.languages)
                if (lex.LanguageIndex(l) < 0 && reported.insert(l).second)
                    diag.Add(asset->file, "/languages",
                             "lexicon '" + a->name + "' has no language '" + l + "', which " +
                                 db.file +
                                 " is written in: labels reading it keep their old text in that "
                                 "language; add '" +
                                 l + "' to its languages and translate it");
        for (size_t f = 0; f < lex.fields().size(); ++f) {
            const auto& field = lex.fields()[f];
            for (size_t l = 0; l < languages.size(); ++l) {
                // Texts pair with languages by position. With three languages and texts ["Yes",
                // ""], language 1 is empty and is reported at "/texts/1", while language 2 is
                // missing and is reported at "/texts", as it has no element to point to.
                const bool missing = l >= field.texts.size();
                if (!missing && !field.texts[l].empty()) continue;
                diag.Add(asset->file,
                         "/fields/" + std::to_string(f) + "/texts" +
                             (missing ? "" : "/" + std::to_string(l)),
                         "field '" + field.name + "' has " + (missing ? "no" : "an empty") +
                             " text in language '" + languages[l] + "'; translate it");
            }
        }
        loaded[a->name] = std::move(result.lexicon);
    }

    // The default tables: what any TalkworkController names as its text table.
    struct File {
        std::string name;
        // Not owned: points into a scene's JSON or into `templates`, which must outlive `files`.
        const json* objects;
    };
    std::vector<File> files;
    for (const std::string& s : game.sceneNames())
        if (const json* f = game.SceneFile(s))
            if (f->contains("objects")) files.push_back({game.SceneFileName(s), &(*f)["objects"]});
    // A template's object tree as a one-object list, so that both walk alike.
    std::vector<std::pair<std::string, json>> templates;
    for (const Asset* a : game.assets().All())
        if (const auto* t = dynamic_cast<const Template*>(a); t && t->root)
            templates.emplace_back(t->file, json::array({*t->root}));
    // Addresses are taken only once `templates` is complete, because a growing vector would move
    // its elements and leave earlier pointers dangling.
    for (const auto& [name, roots] : templates)
        files.push_back({name, &roots});
    // A set, so a table named by several controllers is tried once, and the order is by name.
    std::set<std::string> defaults;
    for (const File& file : files)
        ForEachObject(*file.objects, "", [&](const json& o, const std::string& at) {
            std::string path;
            if (const json* kit = ComponentOf(o, "TalkworkController", at, path)) {
                // Steps down one key at a time; once a key is absent `loc` stays null and the
                // remaining steps do nothing.
                const json* loc = kit;
                for (const char* key : {"displaySettings", "localizationSettings"})
                    loc = loc && loc->contains(key) ? &(*loc)[key] : nullptr;
                if (loc) {
                    std::string table = TextOf(*loc, "textTable");
                    if (!table.empty()) defaults.insert(table);
                }
            }
        });

    for (const File& file : files) {
        const bool isTemplate = file.name.rfind("scenes/", 0) != 0;
        ForEachObject(
            *file.objects, isTemplate ? "" : "/objects",
            [&](const json& o, const std::string& rawAt) {
                // A template's root object is the file itself.
                std::string at = rawAt;
                // Drops the "/0" of the one-object list: "/0/children/1" becomes "/children/1".
                // Two characters are enough because the list has no other index.
                if (isTemplate) at = rawAt == "/0" ? "" : rawAt.substr(2);
                std::string locPath, labelPath;
                const json* localizer = ComponentOf(o, "LocalizeWidgetLabel", at, locPath);
                if (!localizer) return;
                const std::string objectName = TextOf(o, "name");
                // A localiser without a label is the component's own rule to report.
                const json* label = ComponentOf(o, "WidgetLabel", at, labelPath);
                if (!label) return;
                const std::string text = TextOf(*label, "text");
                std::vector<std::string> tables;
                // A table assigned on the localiser replaces the defaults; they are not searched
                // as well.
                if (std::string assigned = TextOf(*localizer, "localizedTextTable");
                    !assigned.empty())
                    tables.push_back(assigned);
                else
                    tables.assign(defaults.begin(), defaults.end());
                if (tables.empty()) {
                    diag.Add(
                        file.name, locPath,
                        "LocalizeWidgetLabel on '" + objectName +
                            "' has no Lexicon: set its localizedTextTable, or a "
                            "TalkworkController's displaySettings.localizationSettings.textTable");
                    return;
                }
                // One table holding the field is enough. Getting past this loop proves that every
                // table is loaded, which the lookups below rely on.
                for (const std::string& t : tables) {
                    auto it = loaded.find(t);
                    if (it == loaded.end() || !it->second) return; // reported as a missing asset
                    if (it->second->HasField(text)) return;
                }
                std::string names;
                std::vector<std::string> fields;
                for (const std::string& t : tables) {
                    names += (names.empty() ? "'" : " or '") + t + "'";
                    for (const auto& f : loaded.at(t)->fields())
                        fields.push_back(f.name);
                }
                // Without a "text" key the pointer stops at the label component, as there is no
                // value to point to.
                diag.Add(file.name, labelPath + (label->contains("text") ? "/text" : ""),
                         "the label text '" + text + "' of '" + objectName +
                             "' names no field of lexicon " + names + DidYouMean(text, fields) +
                             "; write a field name as the label's text");
            });
    }
}

} // namespace gloam
