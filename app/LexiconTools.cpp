// The CSV round trip for translators.
#include "LexiconTools.h"

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/FileText.h"
#include "kits/talkwork/Lexicon.h"
#include "kits/talkwork/LexiconCsv.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace gloam {

namespace fs = std::filesystem;

namespace {

// Loads the game folder and finds the lexicon `name` in it; prints why not for `command`.
const PlainAsset* LexiconAsset(Game& game, const std::string& gameDir, const std::string& name,
                               const char* command, Diagnostics& diag) {
    // Load's own result is not looked at: what decides is whether the lexicon can be found
    // afterwards. The pointer returned below belongs to the game's assets, so the caller declares
    // its Game first and keeps it for as long as it uses the asset.
    game.Load(gameDir, diag);
    // The cast of a null pointer is null, so an unknown name and an asset of another class end in
    // the same message. An entry without a file is refused with them, because both commands need a
    // path to work on.
    const auto* asset =
        dynamic_cast<const PlainAsset*>(game.assets().Find(name, AssetKind::Lexicon));
    if (asset && !asset->file.empty()) return asset;
    std::cerr << "gloam lexicon " << command << ": no lexicon '" << name << "' in " << gameDir
              << "/game.json (\"assets\": {\"lexicons\": {...}})\n";
    return nullptr;
}

// Writes the whole text to a temporary file beside the target and then renames it over the target.
// A write that fails halfway therefore leaves the old file as it was, and both failure paths try
// to remove the temporary.
bool WriteFileAtomically(const fs::path& target, const std::string& text, std::string& error) {
    // Staying in the target's folder keeps the rename within one file system. The process id keeps
    // two commands running at once apart: process 4211 writing table.csv uses table.csv.tmp-4211.
    const fs::path temp = target.string() + ".tmp-" + std::to_string(getpid());
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered text may fail only when it is pushed out, so the flush comes before the
        // stream's state is tested.
        out.flush();
        if (!out) {
            error = "can't write '" + temp.string() + "'";
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        error = "can't replace '" + target.string() + "': " + ec.message();
        // The message is built before this call, which overwrites ec with its own outcome.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

// Loads and checks the table before the CSV file is touched, so a refusal leaves an earlier sheet
// in place.
int ExportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile) {
    Game game;
    Diagnostics diag;
    const PlainAsset* asset = LexiconAsset(game, gameDir, name, "export", diag);
    if (!asset) return 1;
    auto loaded = talkwork::LoadLexiconFile(game.dir(), asset->file);
    if (!loaded) {
        for (const auto& p : loaded.problems)
            std::cerr << "problem: " << p.Text() << "\n";
        std::cerr << "gloam lexicon export: '" << asset->file
                  << "' did not load; nothing written\n";
        return 1;
    }
    // A sheet the import would refuse is no sheet for a translator: say what to mend first.
    if (const std::string why = talkwork::CsvRoundTripProblem(*loaded.lexicon); !why.empty()) {
        std::cerr << "gloam lexicon export: " << asset->file << ": " << why
                  << "; nothing written\n";
        return 1;
    }
    std::string error;
    if (!WriteFileAtomically(csvFile, talkwork::LexiconToCsv(*loaded.lexicon), error)) {
        std::cerr << "gloam lexicon export: " << error << "\n";
        return 1;
    }
    std::cout << "gloam lexicon export: " << loaded.lexicon->fields().size() << " fields in "
              << loaded.lexicon->languages().size() << " languages written to " << csvFile << "\n";
    return 0;
}

int ImportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile,
                  const talkwork::CsvMergeOptions& options) {
    Game game;
    Diagnostics diag;
    const PlainAsset* asset = LexiconAsset(game, gameDir, name, "import", diag);
    if (!asset) return 1;
    // Gives the exit code 1 along with the message, so each check can return it directly. It is
    // used only before the lexicon's file is replaced, which keeps "nothing changed" true.
    auto refuse = [](const std::string& why) {
        std::cerr << "gloam lexicon import: " << why << "; nothing changed\n";
        return 1;
    };
    std::string text, why;
    if (!ReadWholeFile(csvFile, kMaxContentFileBytes, text, why))
        return refuse("can't read '" + csvFile + "': " + why);
    auto sheet = talkwork::LexiconFromCsv(text);
    if (!sheet) return refuse(csvFile + ": " + sheet.error);
    // Resolve refuses a file outside the game folder, as the engine does.
    auto target = game.Resolve(asset->file, "game.json", "/assets/lexicons/" + name, diag);
    if (!target) return refuse("the lexicon's file is not inside the game folder");
    // The texts already there are merged into, never dropped: a table that does not load is
    // mended first; a file not written yet starts empty.
    talkwork::Lexicon table;
    std::error_code ec;
    if (fs::exists(*target, ec)) {
        auto loaded = talkwork::LoadLexiconFile(game.dir(), asset->file);
        if (!loaded) {
            for (const auto& p : loaded.problems)
                std::cerr << "problem: " << p.Text() << "\n";
            return refuse("'" + asset->file +
                          "' did not load; mend it (or delete it to start afresh) first");
        }
        // The loaded result is local to this block and not used again, so its table can be moved
        // out.
        table = std::move(*loaded.lexicon);
    }
    // The merge gives a separate result, and nothing on disk changes until the checks below have
    // passed.
    auto merged = talkwork::MergeCsvSheet(table, *sheet.lexicon, options);
    if (!merged) return refuse(merged.error);
    // What is written must load again, within the size the engine reads.
    const std::string json = talkwork::LexiconToText(*merged.lexicon);
    if (json.size() > kMaxContentFileBytes)
        return refuse("the merged table would be " + std::to_string(json.size()) +
                      " bytes, more than the " + std::to_string(kMaxContentFileBytes) +
                      " a lexicon may have");
    // Parses the very text that will be written and drops the result: only success matters, and
    // the first problem is enough for the message.
    if (auto back = talkwork::ParseLexicon(json, asset->file); !back)
        return refuse("the merged table would not load: " + back.problems.front().Text());
    // The lists are printed before the write, so a failed write still shows what the merge would
    // have done.
    const talkwork::CsvMergeReport& report = merged.report;
    for (const std::string& a : report.added)
        std::cout << "  added " << a << "\n";
    for (const std::string& c : report.changed)
        std::cout << "  changed " << c << "\n";
    for (const std::string& r : report.removed)
        std::cout << "  removed " << r << "\n";
    for (const std::string& k : report.kept)
        std::cout << "  kept " << k << "\n";
    const std::string counts = std::to_string(report.added.size()) + " added, " +
                               std::to_string(report.changed.size()) + " changed, " +
                               std::to_string(report.removed.size()) + " removed, " +
                               std::to_string(report.kept.size()) + " kept";
    // Returning here leaves the file alone when the sheet brings nothing new, so repeating an
    // import does not rewrite it.
    if (!report.Changes()) {
        std::cout << "gloam lexicon import: " << counts << "; " << asset->file
                  << " already holds the sheet's texts\n";
        return 0;
    }
    std::string error;
    if (!WriteFileAtomically(*target, json, error)) return refuse(error);
    // The hint about --remove-missing appears only when something was kept and the option was not
    // given.
    std::cout << "gloam lexicon import: " << counts << "; " << merged.lexicon->fields().size()
              << " fields in " << merged.lexicon->languages().size() << " languages written to "
              << asset->file
              << (report.kept.empty() || options.removeMissing
                      ? ""
                      : " (--remove-missing deletes what the sheet lacks)")
              << "\n";
    return 0;
}

// Only reads and prints. The exit code tells whether a matching lexicon was found, not whether it
// loaded or is fully translated.
int LexiconStatus(const std::string& gameDir, const std::string& name) {
    Game game;
    Diagnostics diag;
    game.Load(gameDir, diag);
    int shown = 0;
    for (const Asset* a : game.assets().All()) {
        // An empty name lets every lexicon through; otherwise only the one with that name is
        // shown.
        if (a->kind != AssetKind::Lexicon || (!name.empty() && a->name != name)) continue;
        const auto* asset = static_cast<const PlainAsset*>(a);
        // Counted before loading, so a lexicon that does not load is still reported as found and
        // the loop goes on to the next.
        ++shown;
        auto loaded = talkwork::LoadLexiconFile(game.dir(), asset->file);
        if (!loaded) {
            std::cout << "lexicon " << a->name << " (" << asset->file << "): does not load\n";
            for (const auto& p : loaded.problems)
                std::cout << "  problem: " << p.Text() << "\n";
            continue;
        }
        const talkwork::Lexicon& lex = *loaded.lexicon;
        const auto& languages = lex.languages();
        std::cout << "lexicon " << a->name << " (" << asset->file << "): " << lex.fields().size()
                  << " fields; source language " << languages.front() << "\n";
        // Language 0 is the source the others are measured against, so the loop starts at 1 and a
        // table with one language prints only its heading.
        for (size_t l = 1; l < languages.size(); ++l) {
            std::vector<std::string> missing, empty, older;
            for (const auto& f : lex.fields()) {
                // A field can hold fewer texts than there are languages: with three languages and
                // two texts, index 2 is missing. This test must come first, since the later
                // branches read texts[l].
                if (l >= f.texts.size())
                    missing.push_back(f.name);
                else if (f.texts[l].empty())
                    empty.push_back(f.name);
                else if (std::find(f.stale.begin(), f.stale.end(), languages[l]) != f.stale.end())
                    older.push_back(f.name);
            }
            // The branches above put a field in at most one list, so the subtraction counts none
            // twice: 10 fields with 2 missing, 1 empty and 3 older leave 4 current.
            const size_t current =
                lex.fields().size() - missing.size() - empty.size() - older.size();
            std::cout << "  " << languages[l] << ": " << current << " current, " << missing.size()
                      << " missing, " << empty.size() << " empty, " << older.size()
                      << " older than the source text\n";
            // The pairs hold pointers, so the three lists are walked in a fixed order without
            // being copied.
            for (const auto& [what, list] :
                 {std::pair{"missing", &missing}, std::pair{"empty", &empty},
                  std::pair{"older", &older}})
                for (const std::string& f : *list)
                    std::cout << "    " << what << ": " << f << "\n";
        }
    }
    if (shown == 0) {
        std::cerr << "gloam lexicon status: no lexicon" << (name.empty() ? "" : " '" + name + "'")
                  << " in " << gameDir << "/game.json\n";
        return 1;
    }
    return 0;
}

} // namespace gloam
