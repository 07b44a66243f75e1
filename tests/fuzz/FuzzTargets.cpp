#include "FuzzTargets.h"

#include "Components.h"
#include "check/ContentChecks.h"
#include "engine/ConsoleLog.h"
#include "engine/Dump.h"
#include "engine/Engine.h"
#include "engine/InputScript.h"
#include "engine/picture/Picture.h"
#include "engine/prefs/SqlitePrefs.h"
#include "host/Registry.h"
#include "host/driver/WorldDriver.h"
#include "kits/talkwork/Conversation.h"
#include "kits/talkwork/DialogueDatabase.h"
#include "kits/talkwork/Lexicon.h"
#include "kits/talkwork/LexiconCsv.h"
#include "kits/talkwork/VariableStore.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace gloam::fuzz {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = fs::path(GLOAM_SOURCE_DIR) / "content";

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fault the sanitizers cannot see (an exception that escaped, a broken round trip): stop
// the way a crash does, so libFuzzer keeps the input and the replay test fails.
[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// One copy of the bundled game per process in a temporary folder; a target replaces one of
// its files with the input before each run.
const fs::path& GameCopy() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "gloam-fuzz-XXXXXX").string();
        fs::path d = mkdtemp(pattern.data());
        fs::copy(kContent, d, fs::copy_options::recursive);
        static const fs::path removeAtExit = d;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(removeAtExit, ec);
        });
        return d;
    }();
    return dir;
}

struct PlayOptions {
    std::string scene;     // empty: the game's start scene
    bool checkAll = false; // `gloam check` over every scene, template and database
    std::string spawn;     // a template spawned once the scene runs
    const fs::path* script = nullptr;
};

// Loads the game copy as `gloam check` and `gloam run` do, plays a few frames and writes the
// dump. Content problems are expected; only faults stop the process.
void Play(const PlayOptions& o) {
    try {
        Engine engine(GameRegistry());
        auto prefs = SqlitePrefs::OpenInMemory();
        engine.SetPrefs(prefs.get());
        MemoryLogSink log;
        engine.world().log().AddSink(&log);
        std::string traceText;
        engine.world().trace().AddSink([&](const json& line) { traceText = JsonText(line); });
        Diagnostics diag;
        const bool loaded = engine.LoadGame(GameCopy(), diag);
        const Game& game = engine.game();
        Diagnostics checked;
        for (const std::string& s : game.sceneNames())
            if (o.checkAll || s == o.scene) Engine::CheckScene(game, GameRegistry(), s, checked);
        for (const Asset* a : game.assets().All())
            if (a->kind == AssetKind::Template && (o.checkAll || a->name == o.spawn))
                Engine::CheckTemplate(game, GameRegistry(), *static_cast<const Template*>(a),
                                      checked);
        if (o.checkAll) RunContentChecks(game, checked);
        // GLOAM_FUZZ_VERBOSE=1 prints what each input came to, to see that a target reaches play.
        static const bool verbose = std::getenv("GLOAM_FUZZ_VERBOSE") != nullptr;
        if (verbose)
            std::fprintf(stderr, "loaded %d, %zu load problems, %zu check problems\n", loaded,
                         diag.Count(), checked.Count());
        if (!loaded || game.sceneNames().empty()) return;
        InputScript input;
        const bool haveScript = o.script && input.Load(*o.script, diag);
        if (!engine.StartScene(o.scene.empty() ? game.sceneNames().front() : o.scene)) return;
        if (!o.spawn.empty())
            if (const Template* t = game.assets().Get<Template>(o.spawn))
                engine.Instantiate(*t, Vec3(0, 1, 0), Identity(), nullptr);
        for (int i = 0; i < 8; ++i) {
            if (haveScript) input.ApplyDue(engine, i * 0.25);
            engine.Frame(1.0 / 60.0);
        }
        (void)JsonText(DumpWorld(engine.world()), 1);
        if (verbose)
            std::fprintf(stderr, "played: %zu log lines, %zu objects dumped\n", log.lines.size(),
                         DumpWorld(engine.world())["objects"].size());
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

void ReplaceAndPlay(const char* relative, const uint8_t* data, size_t size, PlayOptions o) {
    const fs::path file = GameCopy() / relative;
    WriteText(file, std::string_view(reinterpret_cast<const char*>(data), size));
    Play(o);
}

void FuzzGame(const uint8_t* data, size_t size) {
    PlayOptions o;
    o.checkAll = true;
    ReplaceAndPlay("game.json", data, size, o);
}

void FuzzScene(const uint8_t* data, size_t size) {
    PlayOptions o;
    o.scene = "Doors";
    ReplaceAndPlay("scenes/Doors.json", data, size, o);
}

void FuzzTemplate(const uint8_t* data, size_t size) {
    PlayOptions o;
    o.scene = "Range";
    o.spawn = "Sparks";
    ReplaceAndPlay("templates/Sparks.json", data, size, o);
}

void FuzzInputScript(const uint8_t* data, size_t size) {
    const fs::path file = GameCopy() / "fuzz-input.json";
    WriteText(file, std::string_view(reinterpret_cast<const char*>(data), size));
    PlayOptions o;
    o.scene = "Doors";
    o.script = &file;
    Play(o);
}

talkwork::DialogueDatabase BundledDatabase() {
    auto r = talkwork::ParseDialogueDatabase(ReadText(kContent / "dialogue/main.json"),
                                             "dialogue/main.json");
    if (!r) Fault("the bundled dialogue database does not load");
    return std::move(*r.database);
}

void FuzzDialogue(const uint8_t* data, size_t size) {
    try {
        auto r = talkwork::ParseDialogueDatabase(
            std::string_view(reinterpret_cast<const char*>(data), size), "dialogue/main.json");
        if (!r) {
            if (r.problems.empty()) Fault("a database was refused with no problem named");
            return;
        }
        // Conversations are read and checked as `gloam check` does, then the store is built.
        std::vector<talkwork::DatabaseProblem> problems;
        const talkwork::ConversationDatabase conversations =
            talkwork::BuildConversations(*r.database, "dialogue/main.json", problems);
        (void)talkwork::CheckConversations(conversations);
        talkwork::VariableStore store(std::move(*r.database), {}, [](std::string) {});
        (void)store.GetSaveText();
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

// A text table: read; what reads is written in both of its forms (the file's and the
// translators' CSV), and each written form reads back to the same text.
void FuzzLexicon(const uint8_t* data, size_t size) {
    try {
        auto r = talkwork::ParseLexicon(std::string_view(reinterpret_cast<const char*>(data), size),
                                        "lexicons/Menu.json");
        if (!r) {
            if (r.problems.empty()) Fault("a lexicon was refused with no problem named");
            return;
        }
        const std::string text = talkwork::LexiconToText(*r.lexicon);
        auto again = talkwork::ParseLexicon(text, "lexicons/Menu.json");
        if (!again || talkwork::LexiconToText(*again.lexicon) != text)
            Fault("a lexicon's own file form does not read back:\n" + text.substr(0, 2000));
        const std::string csv = talkwork::LexiconToCsv(*r.lexicon);
        auto fromCsv = talkwork::LexiconFromCsv(csv);
        if (!fromCsv || talkwork::LexiconToCsv(*fromCsv.lexicon) != csv)
            Fault("a lexicon's CSV does not read back (" + fromCsv.error + "):\n" +
                  csv.substr(0, 2000));
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

// A translator's CSV file: refused with a row named, or read and written back the same.
void FuzzLexiconCsv(const uint8_t* data, size_t size) {
    try {
        auto r =
            talkwork::LexiconFromCsv(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!r) {
            if (r.error.empty()) Fault("a CSV was refused with no reason");
            return;
        }
        const std::string csv = talkwork::LexiconToCsv(*r.lexicon);
        auto again = talkwork::LexiconFromCsv(csv);
        if (!again || talkwork::LexiconToCsv(*again.lexicon) != csv)
            Fault("a CSV written from a read one does not read back:\n" + csv.substr(0, 2000));
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

// A save text from outside the game is applied as the level manager applies a stored slot;
// when it applies, the text the store then writes must apply again to the same state.
void FuzzSaveText(const uint8_t* data, size_t size) {
    static const talkwork::DialogueDatabase db = BundledDatabase();
    try {
        talkwork::VariableStore store(db, {}, [](std::string) {});
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        if (!store.RunTextAtomically(text, true)) return;
        const std::string saved = store.GetSaveText();
        if (saved.empty()) return;
        // The store's own text is applied with the clock out of the picture: the instrumented
        // fuzzing build runs many times slower than the game, and only the limits that do not
        // depend on the machine may refuse what the store wrote.
        talkwork::VariableStoreSettings unhurried;
        unhurried.sandbox.secondsLimit = 60;
        talkwork::VariableStore again(db, unhurried, [](std::string) {});
        if (!again.RunTextAtomically(saved, true))
            Fault("the store's own save text does not apply:\n" + saved.substr(0, 2000));
        if (again.GetSaveText() != saved)
            Fault("the store's own save text applies to another state:\n" + saved.substr(0, 2000));
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

// A preference value from a game script: stored, listed, dumped and traced as any byte
// string, and read back unchanged. The first byte picks the kind, the key runs to the first
// NUL, the rest is the value.
void FuzzPrefs(const uint8_t* data, size_t size) {
    if (size == 0) return;
    try {
        auto prefs = SqlitePrefs::OpenInMemory();
        World world;
        WorldDriver(world).SetPrefs(prefs.get());
        const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
        const size_t nul = rest.find('\0');
        const std::string key(rest.substr(0, nul));
        const std::string value(nul == std::string_view::npos ? std::string_view()
                                                              : rest.substr(nul + 1));
        bool refused = false;
        switch (data[0] % 3) {
        case 0:
            prefs->SetString(key, value);
            if (prefs->GetString(key) != value) Fault("a text value did not read back");
            break;
        case 1: {
            const int64_t n = value.empty() ? 0 : std::strtoll(value.c_str(), nullptr, 10);
            prefs->SetInt(key, n);
            if (prefs->GetInt(key) != n) Fault("an integer value did not read back");
            break;
        }
        default: {
            const double x = value.empty() ? 0.0 : std::strtod(value.c_str(), nullptr);
            prefs->SetFloat(key, x);
            // A NaN cannot be stored: the write is refused (as an error) and a new key stays
            // missing.
            refused = std::isnan(x);
            if (!refused && prefs->GetFloat(key) != x) Fault("a float value did not read back");
            break;
        }
        }
        // As `gloam run --dump` and `gloam prefs list` print them.
        (void)JsonText(DumpPrefs(world), 1);
        for (const std::string& k : prefs->Keys())
            (void)PrintableText(k);
        if (prefs->Keys().empty() != refused)
            Fault(refused ? "a refused value was kept" : "the key was not kept");
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

// A picture file's bytes, as a texture asset would hold them: decoded within the limits or
// refused with a reason, never both, and never past the limits.
void FuzzPicture(const uint8_t* data, size_t size) {
    try {
        Picture picture;
        std::string why;
        const PictureLimits limits{std::size_t{16} << 20, 1024};
        const bool ok = DecodePicture(data, size, picture, why, limits);
        if (ok != why.empty()) Fault("a picture was both decoded and refused: " + why);
        if (ok && (picture.width <= 0 || picture.height <= 0 || picture.width > 1024 ||
                   picture.height > 1024 ||
                   picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4))
            Fault("a decoded picture breaks its limits");
        if (!ok && !picture.rgba.empty()) Fault("a refused picture kept pixels");
    } catch (const std::exception& e) {
        Fault(std::string("exception escaped: ") + e.what());
    }
}

} // namespace

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"game", FuzzGame, "game.json of the bundled game, checked and played"},
        {"scene", FuzzScene, "a scene file (the bundled Doors scene replaced), checked and played"},
        {"template", FuzzTemplate, "a template (the bundled Sparks replaced), checked and spawned"},
        {"dialogue", FuzzDialogue, "a dialogue database, parsed and loaded into a store"},
        {"input", FuzzInputScript, "an input script played on the Doors scene"},
        {"savetext", FuzzSaveText, "a stored save text applied through the sandbox"},
        {"lexicon", FuzzLexicon, "a Lexicon text table, read and written in both its forms"},
        {"csv", FuzzLexiconCsv, "a translator's CSV of a Lexicon, imported and exported"},
        {"prefs", FuzzPrefs, "a preference key and value set, read back, listed and dumped"},
        {"picture", FuzzPicture, "a picture file's bytes, decoded within limits or refused"},
    };
    return targets;
}

const Target* FindTarget(std::string_view name) {
    for (const Target& t : Targets())
        if (name == t.name) return &t;
    return nullptr;
}

} // namespace gloam::fuzz
