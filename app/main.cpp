// The `gloam` command: run the game headless, check the game folder, read the preferences.
#include "Components.h"
#include "LexiconTools.h"
#include "Talk.h"

#include "engine/ConsoleLog.h"
#include "engine/Dump.h"
#include "engine/Engine.h"
#include "engine/InputScript.h"
#include "engine/prefs/SqlitePrefs.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>

using namespace gloam;
namespace fs = std::filesystem;

namespace {

struct RunOptions {
    std::string gameDir = GLOAM_CONTENT_DIR;
    std::string scene;
    double seconds = 0;
    int64_t frames = 0;
    double dt = 1.0 / 60.0;
    std::string input;
    uint64_t seed = 1;
    std::string prefs;
    bool memoryPrefs = false;
    std::string trace;
    bool traceGui = false;
    std::string dump;
    std::string urlHandler;
    bool quiet = false;
};

void PrintProblems(const Diagnostics& diag) {
    for (const Problem& p : diag.All())
        std::cerr << "problem: " << p.Text() << "\n";
}

std::unique_ptr<SqlitePrefs> OpenPrefs(const std::string& path, bool memory, std::string& error) {
    if (memory) return SqlitePrefs::OpenInMemory();
    return SqlitePrefs::Open(path.empty() ? DefaultPrefsPath() : path, &error);
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

int Run(const RunOptions& o) {
    Registry registry;
    RegisterAllComponents(registry);
    Engine engine(registry);
    World& world = engine.world();
    Diagnostics diag;
    if (!engine.LoadGame(o.gameDir, diag)) {
        PrintProblems(diag);
        std::cerr << "gloam run: the game folder '" << o.gameDir
                  << "' has problems; run gloam check\n";
        return 1;
    }
    InputScript script;
    if (!o.input.empty() && !script.Load(o.input, diag)) {
        PrintProblems(diag);
        return 2;
    }
    std::string error;
    auto prefs = OpenPrefs(o.prefs, o.memoryPrefs, error);
    if (!prefs) {
        std::cerr << "gloam run: " << error << "\n";
        return 1;
    }

    // The trace: to the file when asked, and always into the summary's counts.
    std::ofstream traceFile;
    if (!o.trace.empty()) {
        traceFile.open(o.trace, std::ios::trunc);
        if (!traceFile) {
            std::cerr << "gloam run: can't write the trace file '" << o.trace << "'\n";
            return 2;
        }
        world.trace().AddSink(
            [&](const nlohmann::json& line) { traceFile << JsonText(line) << '\n'; });
    }
    std::map<std::string, int> eventCounts;
    world.trace().AddSink(
        [&](const nlohmann::json& line) { ++eventCounts[line["ev"].get<std::string>()]; });
    prefs->SetChangeListener([&](const SqlitePrefs::Change& c) {
        if (!world.trace().On()) return;
        if (c.event == "prefs.delete_all") {
            world.trace().Emit("prefs.delete_all", nlohmann::json::object());
        } else if (c.event == "prefs.set") {
            nlohmann::json v = std::string(c.value);
            if (c.kind == Prefs::Kind::Int) v = std::stoll(std::string(c.value));
            if (c.kind == Prefs::Kind::Float) v = std::stod(std::string(c.value));
            world.trace().Emit("prefs.set", {{"key", c.key}, {"value", v}});
        } else {
            world.trace().Emit(c.event, {{"key", c.key}});
        }
    });
    prefs->SetErrorListener([&](const std::string& m) { world.log().Error(m); });
    engine.SetPrefs(prefs.get());
    engine.SetUrlHandler(o.urlHandler);
    ConsoleLogSink console;
    world.gui().SetTraceDrawLists(o.traceGui);
    TraceLogSink traceLog(world.trace());
    if (!o.quiet) world.log().AddSink(&console);
    world.log().AddSink(&traceLog);
    world.random().Seed(o.seed);

    const std::string start = o.scene.empty() ? engine.game().sceneNames().front() : o.scene;
    if (!engine.StartScene(start)) {
        std::cerr << "gloam run: the scene '" << start << "' couldn't start\n";
        return 1;
    }
    int64_t frames = o.frames;
    if (frames <= 0) {
        double secs =
            o.seconds > 0 ? o.seconds : (o.input.empty() ? 10.0 : script.LastTime() + 1.0);
        frames = static_cast<int64_t>(std::ceil(secs / o.dt - 1e-9));
    }
    int64_t ran = 0;
    for (; ran < frames && !engine.QuitRequested(); ++ran) {
        script.ApplyDue(engine, world.time().unscaledTime + o.dt);
        engine.Frame(o.dt);
        prefs->Tick(o.dt);
    }
    prefs->Save();
    if (!o.dump.empty()) {
        std::ofstream out(o.dump, std::ios::trunc);
        out << JsonText(DumpWorld(world), 2) << '\n';
        if (!out) {
            std::cerr << "gloam run: can't write the dump file '" << o.dump << "'\n";
            return 2;
        }
    }

    // A short account of the run.
    std::cout << "gloam run: " << engine.game().title() << "\n";
    std::cout << "  frames " << ran << ", real " << Seconds(world.time().unscaledTime) << ", game "
              << Seconds(world.time().time) << (engine.QuitRequested() ? ", ended by quit" : "")
              << "\n";
    std::cout << "  scene now: " << engine.ActiveSceneName()
              << " (scenes started: " << world.stats().Get("scenes") << ")\n";
    std::cout << "  log: " << world.log().Count(LogLevel::Info) << " info, "
              << world.log().Count(LogLevel::Warning) << " warnings, "
              << world.log().Count(LogLevel::Error) << " errors\n";
    if (!eventCounts.empty()) {
        std::cout << "  events:";
        for (auto& [k, n] : eventCounts)
            std::cout << " " << k << "=" << n;
        std::cout << "\n";
    }
    for (auto& [k, v] : world.stats().All()) {
        if (k == "scenes" || k.rfind("audio.", 0) == 0) continue;
        std::cout << "  " << k << ": " << v << "\n";
    }
    return 0;
}

int Check(const std::string& gameDir) {
    Registry registry;
    RegisterAllComponents(registry);
    Game game;
    Diagnostics diag;
    game.Load(gameDir, diag);
    for (const std::string& s : game.sceneNames())
        Engine::CheckScene(game, registry, s, diag);
    int templates = 0;
    for (const Asset* a : game.assets().All())
        if (a->kind == AssetKind::Template) {
            Engine::CheckTemplate(game, registry, *static_cast<const Template*>(a), diag);
            ++templates;
        }
    RunContentChecks(game, diag);
    PrintProblems(diag);
    if (!diag.Empty()) {
        std::cout << "gloam check: " << diag.Count() << " problem(s) in " << gameDir << "\n";
        return 1;
    }
    std::cout << "gloam check: " << game.sceneNames().size() << " scenes, " << templates
              << " templates, " << game.assets().All().size() << " assets: no problems\n";
    return 0;
}

int PrefsCommand(const std::string& path, const std::string& action, const std::string& key) {
    std::string error;
    auto prefs = SqlitePrefs::Open(path.empty() ? DefaultPrefsPath() : path, &error);
    if (!prefs) {
        std::cerr << "gloam prefs: " << error << "\n";
        return 1;
    }
    if (action == "list") {
        for (const std::string& k : prefs->Keys()) {
            const auto kind = prefs->KindOf(k);
            std::cout << PrintableText(k) << " = ";
            if (kind == Prefs::Kind::Int)
                std::cout << prefs->GetInt(k);
            else if (kind == Prefs::Kind::Float)
                std::cout << prefs->GetFloat(k);
            else
                std::cout << JsonText(prefs->GetString(k));
            std::cout << "\n";
        }
    } else if (action == "get") {
        if (!prefs->HasKey(key)) {
            std::cerr << "gloam prefs: no key '" << key << "'\n";
            return 1;
        }
        std::cout << prefs->GetString(key) << "\n";
    } else if (action == "delete-all") {
        prefs->DeleteAll();
        prefs->Save();
        std::cout << "gloam prefs: every key deleted\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"gloam: the Gloam game, headless"};
    app.require_subcommand(1);

    RunOptions ro;
    CLI::App* run =
        app.add_subcommand("run", "play the game headless at a fixed frame length and summarise");
    run->add_option("GAME_DIR", ro.gameDir, "the game folder (default: the bundled game)");
    run->add_option("--scene", ro.scene, "start scene (default: the first of the list)");
    auto* secs =
        run->add_option("--seconds", ro.seconds, "real seconds to run")->check(CLI::PositiveNumber);
    run->add_option("--frames", ro.frames, "frames to run")
        ->check(CLI::PositiveNumber)
        ->excludes(secs);
    run->add_option("--dt", ro.dt, "frame length in seconds (default 1/60)")
        ->check(CLI::Range(1e-4, 1.0));
    run->add_option("--input", ro.input, "input script (JSON list of timed events)");
    run->add_option("--seed", ro.seed, "seed of the shared random generator");
    auto* prefsOpt = run->add_option("--prefs", ro.prefs,
                                     "preference store file (default: the user's data folder)");
    run->add_flag("--memory-prefs", ro.memoryPrefs, "keep preferences in memory only")
        ->excludes(prefsOpt);
    run->add_option("--trace", ro.trace, "write the trace (JSON lines) here");
    run->add_flag("--trace-gui", ro.traceGui,
                  "add each GUI repaint's draw list to the trace when it changes");
    run->add_option("--dump", ro.dump, "write the final state (JSON) here");
    run->add_option("--url-handler", ro.urlHandler,
                    "program that opens links (the link is its one argument)");
    run->add_flag("--quiet", ro.quiet, "no log on the console");

    std::string checkDir = GLOAM_CONTENT_DIR;
    CLI::App* check = app.add_subcommand(
        "check", "load every scene, template and database; report every problem");
    check->add_option("GAME_DIR", checkDir, "the game folder (default: the bundled game)");

    TalkOptions to;
    to.gameDir = GLOAM_CONTENT_DIR;
    CLI::App* talk = app.add_subcommand(
        "talk", "play a conversation in the terminal, responses typed on standard input");
    std::vector<std::string> talkArgs;
    talk->add_option("[GAME_DIR] CONVERSATION", talkArgs,
                     "the game folder (default: the bundled game) and the conversation's title")
        ->required()
        ->expected(1, 2);
    talk->add_option("--language", to.language, "language code (default: the database's first)");

    std::string prefsPath, prefsKey, prefsAction;
    CLI::App* prefs = app.add_subcommand("prefs", "read or clear the preference store");
    prefs->add_option("--prefs", prefsPath,
                      "preference store file (default: the user's data folder)");
    prefs->require_subcommand(1);
    prefs->add_subcommand("list", "every key and value")->callback([&] { prefsAction = "list"; });
    auto* get = prefs->add_subcommand("get", "one key's value as text");
    get->add_option("KEY", prefsKey)->required();
    get->callback([&] { prefsAction = "get"; });
    prefs->add_subcommand("delete-all", "delete every key")->callback([&] {
        prefsAction = "delete-all";
    });

    std::string lexiconDir = GLOAM_CONTENT_DIR, lexiconName, lexiconCsv, lexiconAction;
    CLI::App* lexicon =
        app.add_subcommand("lexicon", "move a Lexicon to and from a CSV table for translators");
    lexicon->add_option("--game", lexiconDir, "the game folder (default: the bundled game)");
    lexicon->require_subcommand(1);
    lexicon->fallthrough(); // --game may also follow the action
    for (const char* action : {"export", "import"}) {
        CLI::App* sub = lexicon->add_subcommand(
            action, std::string(action) == "export"
                        ? "write the lexicon NAME as FILE.csv (RFC 4180, UTF-8)"
                        : "replace the lexicon NAME with FILE.csv; nothing changes if it does "
                          "not fit");
        sub->add_option("NAME", lexiconName, "the lexicon's game.json name")->required();
        sub->add_option("FILE", lexiconCsv, "the CSV file")->required();
        sub->callback([&lexiconAction, action] { lexiconAction = action; });
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (*run) return Run(ro);
    if (*check) return Check(checkDir);
    if (*talk) {
        // One word given: it is the conversation, in the bundled game.
        if (talkArgs.size() == 2) to.gameDir = talkArgs[0];
        to.conversation = talkArgs.back();
        return Talk(to, std::cin, std::cout, std::cerr);
    }
    if (*prefs) return PrefsCommand(prefsPath, prefsAction, prefsKey);
    if (*lexicon)
        return lexiconAction == "export" ? ExportLexicon(lexiconDir, lexiconName, lexiconCsv)
                                         : ImportLexicon(lexiconDir, lexiconName, lexiconCsv);
    return 2;
}
