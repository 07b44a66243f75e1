// Lexicon checks and the CSV round trip for translators.
#include "LexiconTools.h"

#include "engine/Diagnostics.h"
#include "engine/Game.h"
#include "host/FileText.h"
#include "kits/talkwork/Lexicon.h"
#include "kits/talkwork/LexiconCsv.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace gloam {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Loads the game folder and finds the lexicon `name` in it; prints why not for `command`.
const PlainAsset* LexiconAsset(Game& game, const std::string& gameDir, const std::string& name,
                               const char* command, Diagnostics& diag) {
    game.Load(gameDir, diag);
    const auto* asset =
        dynamic_cast<const PlainAsset*>(game.assets().Find(name, AssetKind::Lexicon));
    if (asset && !asset->file.empty()) return asset;
    std::cerr << "gloam lexicon " << command << ": no lexicon '" << name << "' in " << gameDir
              << "/game.json (\"assets\": {\"lexicons\": {...}})\n";
    return nullptr;
}

bool WriteFileAtomically(const fs::path& target, const std::string& text, std::string& error) {
    const fs::path temp = target.string() + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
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
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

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
    std::string error;
    if (!WriteFileAtomically(csvFile, talkwork::LexiconToCsv(*loaded.lexicon), error)) {
        std::cerr << "gloam lexicon export: " << error << "\n";
        return 1;
    }
    std::cout << "gloam lexicon export: " << loaded.lexicon->fields().size() << " fields in "
              << loaded.lexicon->languages().size() << " languages written to " << csvFile << "\n";
    return 0;
}

int ImportLexicon(const std::string& gameDir, const std::string& name, const std::string& csvFile) {
    Game game;
    Diagnostics diag;
    const PlainAsset* asset = LexiconAsset(game, gameDir, name, "import", diag);
    if (!asset) return 1;
    std::string text, why;
    if (!ReadWholeFile(csvFile, kMaxContentFileBytes, text, why)) {
        std::cerr << "gloam lexicon import: can't read '" << csvFile << "': " << why << "\n";
        return 1;
    }
    auto table = talkwork::LexiconFromCsv(text);
    if (!table) {
        std::cerr << "gloam lexicon import: " << csvFile << ": " << table.error
                  << "; nothing changed\n";
        return 1;
    }
    // Resolve refuses a file outside the game folder, as the engine does.
    auto target = game.Resolve(asset->file, "game.json", "/assets/lexicons/" + name, diag);
    std::string error;
    if (!target || !WriteFileAtomically(*target, talkwork::LexiconToText(*table.lexicon), error)) {
        std::cerr << "gloam lexicon import: "
                  << (target ? error : "the lexicon's file is not inside the game folder")
                  << "; nothing changed\n";
        return 1;
    }
    std::cout << "gloam lexicon import: " << table.lexicon->fields().size() << " fields in "
              << table.lexicon->languages().size() << " languages written to " << asset->file
              << "\n";
    return 0;
}

} // namespace gloam
