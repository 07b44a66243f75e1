// Checks of content the engine itself does not read when it loads a scene: dialogue
// databases, lexicons, picture files, clip lengths.
#include "check/ContentChecks.h"

#include "check/LexiconChecks.h"
#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "engine/picture/Picture.h"
#include "host/Suggest.h"
#include "kits/talkwork/Conversation.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

namespace gloam {

namespace {

// The two fields a dropdown response is made of, as the dropdown handler reads them: a field
// title close to one of them is a typo (the dropdown would stay hidden), one without the other
// does nothing, and the variable must be one the database declares.
void CheckDropdownFields(const talkwork::ConversationDatabase& conversations,
                         const talkwork::DialogueDatabase& database,
                         std::vector<talkwork::DatabaseProblem>& problems) {
    // The order matters: below, index 0 is the choices and index 1 the variable.
    static const std::vector<std::string> kTitles = {"Dropdown Choices",
                                                     "Dropdown Choice Variable"};
    std::vector<std::string> variables;
    for (const auto& v : database.variables)
        variables.push_back(v.name);
    auto add = [&](const std::string& pointer, const std::string& message) {
        problems.push_back({conversations.file, pointer, message});
    };
    // Builds a JSON Pointer to the field, in which '~' is written "~0" and '/' is written "~1":
    // the title "A/B" ends up as ".../fields/A~1B". Going character by character keeps the '~' of
    // an escape just written from being escaped again.
    auto fieldPointer = [](const talkwork::DialogueEntry& e, const std::string& title) {
        std::string escaped;
        for (char c : title)
            escaped += c == '~'   ? std::string("~0")
                       : c == '/' ? std::string("~1")
                                  : std::string(1, c);
        return e.pointer + "/fields/" + escaped;
    };
    // The handler splits the choices at every '|' and line feed.
    auto pieces = [](const std::string& text) {
        // Counts separators and not texts, which is enough for comparing two lists: "a|b|c" gives
        // 2 and stands for three choices. An empty text gives 0, the same as a single choice.
        return std::count_if(text.begin(), text.end(),
                             [](char c) { return c == '|' || c == '\n'; });
    };
    for (const talkwork::Conversation& c : conversations.conversations)
        for (const talkwork::DialogueEntry& e : c.entries) {
            const auto choices = e.FieldValue(kTitles[0]);
            for (const talkwork::Field& f : e.fields) {
                // "Dropdown Choices ru": the options' texts in a language, one per value.
                const std::string shownPrefix = kTitles[0] + " ";
                if (f.title.starts_with(shownPrefix)) {
                    const std::string language = f.title.substr(shownPrefix.size());
                    const auto& listed = conversations.languages;
                    // An unlisted language is reported first and alone; the number of texts is
                    // compared only for a listed one, and only when the entry has "Dropdown
                    // Choices" to compare with.
                    if (std::find(listed.begin(), listed.end(), language) == listed.end())
                        add(fieldPointer(e, f.title),
                            "'" + language + "' is none of the database's languages" +
                                DidYouMean(language, listed) + "; no player sees these texts");
                    else if (choices && pieces(f.value) != pieces(*choices))
                        add(fieldPointer(e, f.title),
                            "the texts in '" + language +
                                "' are not one per choice of \"Dropdown Choices\", so the "
                                "options show the values instead; give as many texts, "
                                "separated by |");
                    // A translated title such as "Dropdown Choices ru" is close to "Dropdown
                    // Choices" itself. Without this jump it could go on to the typo test below and
                    // be reported as a misspelling.
                    continue;
                }
                // Exact titles are ruled out first, since the closeness test is meant for near
                // misses. Titles close to neither name are the database's own fields and pass
                // without a word.
                if (std::find(kTitles.begin(), kTitles.end(), f.title) == kTitles.end() &&
                    !ClosestNames(f.title, kTitles).empty())
                    add(fieldPointer(e, f.title),
                        "field \"" + f.title + "\" is no field a dropdown reads" +
                            DidYouMean(f.title, kTitles) +
                            " (as written, the response shows no dropdown)");
            }
            const auto variable = e.FieldValue(kTitles[1]);
            // The missing field has no place in the file, so the problem points at the entry's
            // "fields". The opposite case below can point at the lone variable field itself.
            if (choices && !variable)
                add(e.pointer + "/fields",
                    "the entry has \"Dropdown Choices\" but no \"Dropdown Choice Variable\": the "
                    "pick is stored nowhere; name the variable it sets");
            if (variable && !choices)
                add(fieldPointer(e, kTitles[1]),
                    "the entry has a \"Dropdown Choice Variable\" but no \"Dropdown Choices\": "
                    "no dropdown is shown; list the choices, separated by |");
            // The name is looked up whether or not the entry has choices, so one entry can get
            // both this problem and the one above. An empty name is not looked up.
            if (variable && !variable->empty() &&
                std::find(variables.begin(), variables.end(), *variable) == variables.end())
                add(fieldPointer(e, kTitles[1]),
                    "variable \"" + *variable + "\" is not among the database's \"variables\"" +
                        DidYouMean(*variable, variables) +
                        "; declare it there, with the first choice as its value, so that a line "
                        "or condition reads it before the player picks");
        }
}

} // namespace

// An entry without a file stays in the list with an empty result, because RunContentChecks reports
// it from there. The asset pointers come from the game's assets, so the list is to be used while
// the game is alive.
std::vector<LoadedDatabase> LoadDatabases(const Game& game) {
    std::vector<LoadedDatabase> out;
    for (const Asset* a : game.assets().All()) {
        if (a->kind != AssetKind::Database) continue;
        const auto* db = static_cast<const PlainAsset*>(a);
        out.push_back({db, db->file.empty()
                               ? talkwork::DatabaseLoadResult{}
                               : talkwork::LoadDialogueDatabase(game.dir(), db->file)});
    }
    return out;
}

ContentNames GameContentNames(const Game& game, const std::vector<LoadedDatabase>& databases) {
    ContentNames names;
    auto& conversations = names["conversation"];
    auto& actors = names["actor"];
    for (const auto& [db, loaded] : databases) {
        // A database that could not be loaded adds no names and no problem here; what went wrong
        // with it is reported by RunContentChecks.
        if (!loaded) continue;
        for (const auto& shared : loaded.database->conversations) {
            const nlohmann::json& c = *shared;
            // Conversations are still raw JSON at this point, so the title's presence and type are
            // tested before it is read: get<std::string>() throws on a value of another type.
            if (c.is_object() && c.contains("title") && c["title"].is_string())
                conversations.push_back(c["title"].get<std::string>());
        }
        for (const auto& actor : loaded.database->actors)
            actors.push_back(actor.name);
    }
    // The quality levels the graphics buttons set must be in the game's list.
    names["quality"] = game.qualityNames();
    // Tags carried by any object of a scene or a template: a tag no object carries is a typo
    // (objects made at run time come from templates too).
    auto& tags = names["tag"];
    // This assignment replaces the list, so it has to come before the walk that appends to it. The
    // two names are accepted even when no object carries them.
    tags = {"Untagged", "MainCamera"};
    // Collects an object's tag and then those of its children, at any depth. An untagged object
    // adds nothing but its children are still visited, and a tag carried by several objects is
    // listed several times. It is a std::function because the lambda has to call itself by name.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
        if (!o.is_object()) return;
        if (o.contains("tag") && o["tag"].is_string()) tags.push_back(o["tag"].get<std::string>());
        if (o.contains("children") && o["children"].is_array())
            for (const nlohmann::json& c : o["children"])
                walk(c);
    };
    // A scene whose file is not available, or has no "objects" array, is passed over and adds no
    // tags.
    for (const std::string& s : game.sceneNames())
        if (const nlohmann::json* file = game.SceneFile(s);
            file && file->contains("objects") && (*file)["objects"].is_array())
            for (const nlohmann::json& o : (*file)["objects"])
                walk(o);
    for (const Asset* a : game.assets().All())
        if (a->kind == AssetKind::Template)
            if (const auto& root = static_cast<const Template*>(a)->root) walk(*root);
    return names;
}

// Reads the database files itself. A caller that already holds the result of LoadDatabases, as
// CheckGame does, uses the other overload and saves the second reading.
void RunContentChecks(const Game& game, Diagnostics& diag) {
    RunContentChecks(game, diag, LoadDatabases(game));
}

void RunContentChecks(const Game& game, Diagnostics& diag,
                      const std::vector<LoadedDatabase>& databases) {
    // Dialogue databases: each game.json entry names a file that reads without a problem.
    for (const auto& [db, loaded] : databases) {
        if (db->file.empty()) {
            diag.Add("game.json", "/assets/databases/" + db->name,
                     "expected the database file's path, e.g. \"dialogue/main.json\"");
            continue;
        }
        // What reading the file found is reported even when the database did load; only the checks
        // that need its contents are skipped when it did not.
        for (const auto& p : loaded.problems)
            diag.Add(p.file, p.pointer, p.message);
        if (!loaded) continue;
        // Gathers what is found after reading: BuildConversations adds to it while it builds, then
        // the conversation, dropdown and portrait checks add theirs, and all of it is reported
        // together at the end of the loop body.
        std::vector<talkwork::DatabaseProblem> problems;
        const talkwork::ConversationDatabase conversations =
            talkwork::BuildConversations(*loaded.database, db->file, problems);
        for (const auto& p : talkwork::CheckConversations(conversations))
            problems.push_back(p);
        CheckDropdownFields(conversations, *loaded.database, problems);
        // Portraits name textures of game.json.
        for (size_t i = 0; i < loaded.database->actors.size(); ++i) {
            // The index goes into the pointer, so the third actor's portrait is reported at
            // "/actors/2/portrait". An actor without a portrait is fine.
            const std::string& portrait = loaded.database->actors[i].portrait;
            if (!portrait.empty() && !game.assets().Find(portrait, AssetKind::Texture))
                problems.push_back({db->file, "/actors/" + std::to_string(i) + "/portrait",
                                    "no texture \"" + portrait +
                                        "\" in game.json's \"textures\"; add it or correct the "
                                        "name"});
        }
        for (const auto& p : problems)
            diag.Add(p.file, p.pointer, p.message);
    }
    // The lexicon check takes the languages of all the loaded databases at once, so it runs after
    // the loop above. A database that lists no language counts as having "en".
    std::vector<DatabaseLanguages> languages;
    for (const auto& [db, loaded] : databases)
        if (loaded)
            languages.push_back({db->file, loaded.database->languages.empty()
                                               ? std::vector<std::string>{"en"}
                                               : loaded.database->languages});
    CheckLexicons(game, diag, languages);
    // Picture files: a window draws one that can't be read as a magenta checker; say so here.
    for (const Asset* a : game.assets().All()) {
        if (a->kind != AssetKind::Texture) continue;
        const std::string& file = static_cast<const PlainAsset*>(a)->file;
        // Joined with an empty name, the path would be the game folder itself, and the test below
        // would call it "not a regular file".
        if (file.empty()) continue;
        const std::string at = "/assets/textures/" + a->name;
        // With an error code, the file system calls answer false on a failure instead of throwing,
        // so one unreachable path becomes a problem in the list and does not end the check.
        std::error_code ec;
        const std::filesystem::path full = game.dir() / file;
        if (!std::filesystem::is_regular_file(full, ec)) {
            diag.Add("game.json", at,
                     "'" + file + "' " +
                         (std::filesystem::exists(full, ec) ? "is not a regular file"
                                                            : "does not exist") +
                         "; give the texture's picture file (PNG or JPEG)");
            continue;
        }
        // The reader the game draws with: what it refuses, check names.
        Picture picture;
        std::string why;
        // rfind with position 0 tests whether the reason begins with "not a picture". The choice
        // of message hangs on that wording of ReadPicture's; any other reason is quoted as it
        // stands.
        if (!ReadPicture(full.string(), picture, why))
            diag.Add("game.json", at,
                     why.rfind("not a picture", 0) == 0
                         ? "'" + file + "' is not a PNG or JPEG picture, whatever its name says"
                         : "'" + file + "': " + why + "; give the texture a PNG or JPEG picture");
    }
    // Clips shorter than the engine plays: they run at the shortest length instead.
    const nlohmann::json& manifest = game.manifest();
    // Each level is tested before it is indexed, because operator[] on a const json object must
    // not be given a missing key. This return leaves the whole function, so a check added after
    // the clip lengths would be skipped for games without animations.
    if (!manifest.is_object() || !manifest.contains("assets") || !manifest["assets"].is_object() ||
        !manifest["assets"].contains("animations") || !manifest["assets"]["animations"].is_object())
        return;
    // Lengths from 0 up to, but not including, kMinLength are reported; a negative one is not
    // reported here. The message spells the limit out as 0.001, so it has to be kept in step with
    // kMinLength.
    for (auto& [name, entry] : manifest["assets"]["animations"].items())
        if (entry.is_object() && entry.contains("length") && entry["length"].is_number() &&
            entry["length"].get<double>() >= 0 &&
            entry["length"].get<double>() < AnimationClip::kMinLength)
            diag.Add("game.json", "/assets/animations/" + name + "/length",
                     "the clip lasts less than 0.001 s and plays as 0.001 s; give it a length "
                     "of at least 0.001");
}

} // namespace gloam
