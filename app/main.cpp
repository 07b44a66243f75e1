// The `gloam` command: run the game headless, play it in a window, render shots, check the
// game folder, read the preferences.
#include "Components.h"
#include "LexiconTools.h"
#include "Session.h"
#include "Talk.h"
#include "Window.h"

#include "check/GameCheck.h"
#include "engine/ConsoleLog.h"
#include "engine/Dump.h"
#include "engine/Engine.h"
#include "engine/InputScript.h"
#include "engine/Reference.h"
#include "engine/Schema.h"
#include "engine/prefs/SqlitePrefs.h"
#include "host/Suggest.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

using namespace gloam;
namespace fs = std::filesystem;

namespace {

// Formats a time with two decimals, so 12.5 becomes "12.50 s". The 32 bytes are ample for the
// lengths a run may have: the longest, 1000000 seconds, takes 12 characters, and snprintf cuts
// longer text instead of writing past the buffer.
std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

// Opens a session, steps it frame by frame without pacing to real time, finishes it and then
// prints the account. A failed Open or Finish returns the session's own exit code and prints no
// account.
int Run(const RunOptions& o) {
    Session session;
    if (!session.Open(o, "run")) return session.exitCode;
    Engine& engine = session.engine();
    World& world = session.world();
    const int64_t frames = session.FramesWanted(o, 10.0);
    // Kept outside the loop because the account prints it, and it can end below the wanted frames.
    // The quit test comes before each step, so the frame that asks to quit still counts: a quit
    // asked for during the fifth step leaves ran at 5.
    int64_t ran = 0;
    for (; ran < frames && !engine.QuitRequested(); ++ran)
        session.Step(o.dt);
    if (!session.Finish(o, "run")) return session.exitCode;
    const auto& eventCounts = session.eventCounts();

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
    // The scene count already has its line above, and the audio counters are left out. rfind(text,
    // 0) can match only at position 0, so it tests for a prefix: a name with "audio." further in
    // is still printed.
    for (auto& [k, v] : world.stats().All()) {
        if (k == "scenes" || k.rfind("audio.", 0) == 0) continue;
        std::cout << "  " << k << ": " << v << "\n";
    }
    // Tested after the account is printed, so a strict failure still shows what the run did. Only
    // errors count here; warnings leave the exit code at 0.
    if (o.strict && world.log().Count(LogLevel::Error) > 0) {
        std::cerr << "gloam run: the run logged " << world.log().Count(LogLevel::Error)
                  << " error(s); failing as --strict asks\n";
        return 1;
    }
    return 0;
}

// Returns 1 if anything at all was reported, else 0. An empty inputFile means that no input script
// was named on the command line.
int Check(const std::string& gameDir, const std::string& inputFile) {
    Registry registry;
    RegisterAllComponents(registry);
    Game game;
    Diagnostics diag;
    // Loading and checking report into the same diag, and the check goes ahead whatever the load
    // reported, so one call lists the problems of both. The load has to come first because
    // CheckGame reads the game it fills.
    game.Load(gameDir, diag);
    const GameCheckCounts counts = CheckGame(game, registry, diag, inputFile);
    PrintProblems(diag);
    if (!diag.Empty()) {
        std::cout << "gloam check: " << diag.Count() << " problem(s) in " << gameDir << "\n";
        return 1;
    }
    std::cout << "gloam check: " << counts.scenes << " scenes, " << counts.templates
              << " templates, " << counts.assets << " assets: no problems\n";
    return 0;
}

// Describes one type or all of them. Both cases end up as a JSON array, so the two text writers
// below handle a single type as a list of one.
int Components(const std::string& name, bool markdown, const std::string& out) {
    Registry registry;
    RegisterAllComponents(registry);
    nlohmann::json list = nlohmann::json::array();
    if (name.empty()) {
        list = DescribeComponents(registry);
    } else {
        // A null description is how an unknown type name shows itself; it must be caught before it
        // is pushed into the list as an entry.
        nlohmann::json one = DescribeComponent(registry, name);
        if (one.is_null()) {
            std::cerr << "gloam components: no component type '" << PrintableText(name)
                      << "'; `gloam components` lists them all\n";
            return 1;
        }
        list.push_back(one);
    }
    const std::string text = markdown ? ReferenceMarkdown(list) : ReferenceText(list);
    if (out.empty()) {
        std::cout << text;
        return 0;
    }
    // Binary mode writes line ends as they are; text mode would turn them into CR LF on Windows,
    // and the same registry would give different files there.
    std::ofstream f(out, std::ios::binary);
    // One test covers three failures: a file that did not open already has its fail bit set, so
    // the write fails too, and the flush brings out errors such as a full disk that buffering
    // would hide until the destructor, which reports nothing.
    if (!(f << text) || !f.flush()) {
        std::cerr << "gloam components: could not write " << out << "\n";
        return 1;
    }
    return 0;
}

// Writes one file per schema and prints each path once its file is complete. The first failure
// stops the loop with 1, and the files written before it stay.
int SchemaCommand(const std::string& outDir) {
    Registry registry;
    RegisterAllComponents(registry);
    std::error_code ec;
    // The error_code form does not throw. The code is not read here: a folder that could not be
    // made shows up below, when the first file in it fails to open.
    fs::create_directories(outDir, ec);
    for (const auto& [file, schema] : GameFolderSchemas(DescribeComponents(registry))) {
        const fs::path path = fs::path(outDir) / file;
        std::ofstream f(path, std::ios::binary);
        if (!(f << schema.dump(2) << "\n") || !f.flush()) {
            std::cerr << "gloam schema: could not write " << path.string() << "\n";
            return 1;
        }
        std::cout << path.string() << "\n";
    }
    return 0;
}

// The action is "list", "get" or "delete-all", as set by the subcommand callbacks in main; key
// matters only for "get". Returns 1 when the store or the key cannot be had, else 0.
int PrefsCommand(const std::string& path, const std::string& action, const std::string& key) {
    const std::string file = path.empty() ? DefaultPrefsPath() : path;
    std::string error;
    // Reading a store that is not there would make an empty one; say so instead.
    std::error_code ec;
    // With an error_code, exists gives false instead of throwing, so a path that cannot be
    // examined is also reported as having no store. delete-all is let through because it ends with
    // a fresh store whether or not one was there.
    if (action != "delete-all" && !fs::exists(file, ec)) {
        std::cerr << "gloam prefs: no preference store at " << file << "\n";
        return 1;
    }
    // Dealt with before the normal open below, since a store that the open would refuse must still
    // be open to a reset.
    if (action == "delete-all") {
        std::string movedTo;
        auto fresh = SqlitePrefs::Reset(file, &error, &movedTo);
        if (!fresh) {
            std::cerr << "gloam prefs: " << error << "\n";
            return 1;
        }
        // Both outcomes are a success with exit code 0; a non-empty movedTo is what tells that the
        // old file was put aside and not just emptied.
        if (!movedTo.empty())
            std::cout << "gloam prefs: the store could not be used; it was moved to " << movedTo
                      << " and a fresh store made\n";
        else
            std::cout << "gloam prefs: every key deleted\n";
        return 0;
    }
    // A read-only store is still read; one that is not a usable store is reported.
    SqlitePrefs::Refusal refusal = SqlitePrefs::Refusal::None;
    // The refusal, not the pointer, tells how the open went. Unwritable prints its message and
    // goes on, as list and get only read; any other refusal ends with 1, so that values kept in
    // memory are not shown as if they came from the file.
    auto prefs = SqlitePrefs::OpenOrKeepInMemory(file, &error, &refusal);
    if (refusal != SqlitePrefs::Refusal::None) {
        std::cerr << "gloam prefs: " << error << "\n";
        if (refusal != SqlitePrefs::Refusal::Unwritable) return 1;
    }
    if (action == "list") {
        for (const std::string& k : prefs->Keys()) {
            // The kind picks the getter, so numbers are printed bare. Whatever is neither Int nor
            // Float is read as a string and passed through JsonText.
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
        // Asking for the key first tells a missing key (exit code 1) from one that holds an empty
        // text, which prints an empty line and returns 0.
        if (!prefs->HasKey(key)) {
            std::cerr << "gloam prefs: no key '" << key << "'\n";
            return 1;
        }
        // Unlike list, this writes the text as GetString gives it, without JsonText, so a value
        // with line breaks spans several lines.
        std::cout << prefs->GetString(key) << "\n";
    }
    return 0;
}

// A run lasts at most a million seconds (about 11 days) of frames: a longer one could not be
// counted in frames and would never end.
constexpr double kMaxRunSeconds = 1e6;

// CLI11 takes an empty result as accepted and any other text as the error to show. Zero is
// accepted here; each option that uses this validator adds its own check to say whether zero is
// allowed.
const CLI::Validator kRunSeconds(
    [](std::string& text) -> std::string {
        double v = 0;
        try {
            // stod throws both for text that does not start with a number and for one too large
            // for a double; either way the user gets the same message.
            v = std::stod(text);
        } catch (...) {
            return "expected a number of seconds, not '" + text + "'";
        }
        // stod also reads "nan" and "inf". NaN fails both comparisons, so without isfinite it
        // would pass as a valid length. As an example, 1e6 is accepted and 1e7 is refused.
        if (!std::isfinite(v) || v < 0 || v > kMaxRunSeconds)
            return "a run lasts from 0 to 1000000 seconds (about 11 days), not " + text;
        return "";
    },
    "SECONDS", "run length");

// --frames at --dt: the same limit.
bool RunLengthFits(const RunOptions& o, const char* command) {
    // Needs both options, so it runs after parsing and not as a validator on one of them. At --dt
    // 0.5, 2000000 frames make exactly 1000000 seconds and pass, while 2000001 are refused. A
    // count of zero or less means no frame limit was asked for; --seconds has its limit from
    // kRunSeconds.
    if (o.frames <= 0 || static_cast<double>(o.frames) * o.dt <= kMaxRunSeconds) return true;
    std::cerr << "gloam " << command << ": --frames " << o.frames << " at --dt " << o.dt
              << " runs longer than 1000000 seconds (about 11 days); ask for fewer frames\n";
    return false;
}

// The options every session takes: game, start scene, input, seed, preferences, trace, log.
void AddSessionOptions(CLI::App& c, RunOptions& o) {
    // Options are bound to the fields of o by reference and filled in during app.parse, so o must
    // outlive the parse. A field whose option is not given keeps the value it had before.
    c.add_option("GAME_DIR", o.gameDir, "the game folder (default: the bundled game)");
    c.add_option("--scene", o.scene, "start scene (default: the first of the list)");
    // The lower bound matters beyond accuracy: Play's catch-up loop takes dt off the time it is
    // behind on each pass, and with a dt of zero it would make no progress.
    c.add_option("--dt", o.dt, "frame length in seconds (default 1/60)")
        ->check(CLI::Range(1e-4, 1.0));
    c.add_option("--input", o.input, "input script (JSON list of timed events)");
    c.add_option("--seed", o.seed, "seed of the shared random generator");
    // Kept in a variable so that the next flag can exclude it: naming a store file and asking for
    // memory only is a parse error. The exclusion looks at what was typed, so a memoryPrefs preset
    // to true does not clash with --prefs.
    auto* prefsOpt =
        c.add_option("--prefs", o.prefs, "preference store file (default: the user's data folder)");
    c.add_flag("--memory-prefs", o.memoryPrefs, "keep preferences in memory only")
        ->excludes(prefsOpt);
    c.add_option("--trace", o.trace, "write the trace (JSON lines) here");
    c.add_flag("--trace-gui", o.traceGui,
               "add each GUI repaint's draw list to the trace when it changes");
    c.add_option("--url-handler", o.urlHandler,
                 "program that opens links (the link is its one argument)");
    c.add_flag("--quiet", o.quiet, "no log on the console");
}

// How long a session runs: --seconds or --frames, not both.
void AddLengthOptions(CLI::App& c, RunOptions& o, const char* seconds, const char* frames) {
    // Both checks must pass: kRunSeconds sets the upper limit and lets 0 through, and
    // PositiveNumber then refuses 0.
    auto* secs = c.add_option("--seconds", o.seconds, seconds)
                     ->check(kRunSeconds)
                     ->check(CLI::PositiveNumber);
    // Only the sign is checked here. The upper limit depends on --dt as well, so RunLengthFits
    // applies it after the parse.
    c.add_option("--frames", o.frames, frames)->check(CLI::PositiveNumber)->excludes(secs);
}

void AddDrawOptions(CLI::App& c, DrawOptions& d) {
    // The lower bound keeps both sizes above zero; Play divides the window's size by the screen's
    // to scale the picture and to map the pointer.
    c.add_option("--width", d.width, "screen width in pixels (default 1280)")
        ->check(CLI::Range(16, 8192));
    c.add_option("--height", d.height, "screen height in pixels (default 720)")
        ->check(CLI::Range(16, 8192));
    c.add_flag("--stats", d.stats,
               "print the time of each drawing pass (the driver's work finished at each)");
}

} // namespace

// Declares every subcommand with its options first, parses once, then runs the chosen one. The
// variables are locals of main because options and callbacks hold references to them. Exit code 2
// stands for a command line that was not accepted, apart from codes the commands return
// themselves.
int main(int argc, char** argv) {
    CLI::App app{"gloam: the Gloam game"};
    // Exactly one subcommand has to be given; otherwise the parse itself fails.
    app.require_subcommand(1);

    RunOptions ro;
    CLI::App* run =
        app.add_subcommand("run", "play the game headless at a fixed frame length and summarise");
    AddSessionOptions(*run, ro);
    AddLengthOptions(*run, ro, "real seconds to run", "frames to run");
    run->add_option("--dump", ro.dump, "write the final state (JSON) here");
    run->add_flag("--strict", ro.strict, "exit with 1 when the run logged an error");

    // Each session command has its own options object, so a default set for one, such as the
    // shot's preferences in memory, does not reach the others.
    RunOptions po;
    DrawOptions pd;
    CLI::App* play = app.add_subcommand("play", "play the game in a window, with sound");
    AddSessionOptions(*play, po);
    AddDrawOptions(*play, pd);
    play->add_flag("--fullscreen", pd.fullscreen, "fill the display");
    AddLengthOptions(*play, po, "close the window after these seconds",
                     "close the window after these frames");
    play->add_flag("--debug", pd.debug, "start with the debug view (F1 toggles it)");
    play->add_option("--dump", po.dump, "write the final state (JSON) here");

    RunOptions so;
    DrawOptions sd;
    // A default that must be set before the parse. It is taken back after the parse if --prefs
    // names a store.
    so.memoryPrefs = true;
    CLI::App* shot = app.add_subcommand(
        "shot", "render one frame after some seconds without any display and write a PNG");
    AddSessionOptions(*shot, so);
    AddDrawOptions(*shot, sd);
    // Declared here and not through AddLengthOptions because a shot must be given its length, may
    // have a length of zero, and offers no --frames.
    shot->add_option("--seconds", so.seconds, "real seconds to run before the frame")
        ->check(kRunSeconds)
        ->check(CLI::NonNegativeNumber)
        ->required();
    shot->add_flag("--debug", sd.debug, "draw the debug view");
    shot->add_option("--out", sd.out, "the PNG to write")->required();

    // The bundled folder stands unless GAME_DIR is given, since the parse writes to the variable
    // only for an option that is present.
    std::string checkDir = GLOAM_CONTENT_DIR;
    CLI::App* check = app.add_subcommand(
        "check", "load every scene, template and database; report every problem");
    check->add_option("GAME_DIR", checkDir, "the game folder (default: the bundled game)");
    std::string checkInput;
    check->add_option("--input", checkInput,
                      "an input script whose buttons, objects, operations and scenes to check");

    std::string componentName, componentsOut;
    bool componentsMarkdown = false;
    CLI::App* components = app.add_subcommand(
        "components", "every component type (or one) with its settings and operations");
    components->add_option("NAME", componentName, "one component type");
    components->add_flag("--markdown", componentsMarkdown, "write Markdown (docs/components.md)");
    components->add_option("--out", componentsOut, "write to this file instead of the console");

    std::string schemaDir = "schemas";
    CLI::App* schema = app.add_subcommand(
        "schema", "write JSON Schemas of game.json, scenes, templates, the dialogue database, "
                  "lexicons and input scripts, for editors");
    schema->add_option("--out", schemaDir, "the folder to write them to (default: schemas)");

    TalkOptions to;
    to.gameDir = GLOAM_CONTENT_DIR;
    CLI::App* talk = app.add_subcommand(
        "talk", "play a conversation in the terminal, responses typed on standard input");
    // The optional word comes first, so with a single word two separate positionals would take it
    // for the game folder. Both are gathered in one list, and the count decides after the parse.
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
    // The callbacks run inside app.parse and only note which action was chosen; the store is not
    // touched until the whole command line has been accepted.
    prefs->add_subcommand("list", "every key and value")->callback([&] { prefsAction = "list"; });
    auto* get = prefs->add_subcommand("get", "one key's value as text");
    get->add_option("KEY", prefsKey)->required();
    get->callback([&] { prefsAction = "get"; });
    prefs
        ->add_subcommand("delete-all",
                         "delete every key (a store that cannot be used is moved aside)")
        ->callback([&] { prefsAction = "delete-all"; });

    std::string lexiconDir = GLOAM_CONTENT_DIR, lexiconName, lexiconCsv, lexiconAction;
    CLI::App* lexicon =
        app.add_subcommand("lexicon", "move a Lexicon to and from a CSV table for translators");
    lexicon->add_option("--game", lexiconDir, "the game folder (default: the bundled game)");
    lexicon->require_subcommand(1);
    // Must stay ahead of the add_subcommand calls below: a CLI11 subcommand copies this setting
    // from its parent when it is created, so one added earlier would refuse a --game that follows
    // it.
    lexicon->fallthrough(); // --game may also follow the action
    talkwork::CsvMergeOptions mergeOptions;
    // export and import take the same two arguments and share the same variables, which is sound
    // because only one of them can be chosen in a call.
    for (const char* action : {"export", "import"}) {
        const bool import = std::string(action) == "import";
        CLI::App* sub = lexicon->add_subcommand(
            action, import ? "merge FILE.csv into the lexicon NAME: texts matched by field and "
                             "language code, what the sheet lacks kept; nothing changes if it "
                             "does not fit"
                           : "write the lexicon NAME as FILE.csv (RFC 4180, UTF-8)");
        sub->add_option("NAME", lexiconName, "the lexicon's game.json name")->required();
        sub->add_option("FILE", lexiconCsv, "the CSV file")->required();
        // The merge options exist on import alone, so export refuses them as unknown instead of
        // ignoring them.
        if (import) {
            sub->add_flag("--remove-missing", mergeOptions.removeMissing,
                          "delete the fields and languages the sheet lacks, and clear the texts "
                          "it leaves empty");
            sub->add_option("--default-language", mergeOptions.defaultLanguage,
                            "make this language the table's first (default) column");
        }
        // action is captured by value because the loop variable is gone by the time the parse runs
        // the callback; the literal it points to lasts for the whole program.
        sub->callback([&lexiconAction, action] { lexiconAction = action; });
    }
    CLI::App* status = lexicon->add_subcommand(
        "status", "per language, the texts missing, empty or older than their source text");
    // Not required, unlike in export and import: without it lexiconName stays empty, which stands
    // for every lexicon.
    status->add_option("NAME", lexiconName, "one lexicon (default: every lexicon)");
    status->callback([&lexiconAction] { lexiconAction = "status"; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help, whose code is 0, so that ends as a success. exit prints
        // the help or the error, and CLI11's various error codes, such as 106 for a missing
        // required option, all become 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // A subcommand tests true once the parse has met it. The length is checked before the session
    // opens, so a refused run starts nothing.
    if (*run) return RunLengthFits(ro, "run") ? Run(ro) : 2;
    if (*play) return RunLengthFits(po, "play") ? Play(po, pd) : 2;
    if (*shot) {
        // A shot of zero seconds shows the start scene as it wakes: one frame.
        if (so.seconds <= 0) so.frames = 1;
        // Runs after the parse, when it is known whether a store was named; without this line the
        // preset memoryPrefs would still be true alongside the given file.
        if (!so.prefs.empty()) so.memoryPrefs = false;
        return Shot(so, sd);
    }
    if (*check) return Check(checkDir, checkInput);
    if (*schema) return SchemaCommand(schemaDir);
    if (*components) return Components(componentName, componentsMarkdown, componentsOut);
    if (*talk) {
        // One word given: it is the conversation, in the bundled game.
        if (talkArgs.size() == 2) to.gameDir = talkArgs[0];
        // The last word is the conversation in both forms: with "A B" the folder is A and the
        // title B, with "B" alone the folder keeps its default.
        to.conversation = talkArgs.back();
        return Talk(to, std::cin, std::cout, std::cerr);
    }
    if (*prefs) return PrefsCommand(prefsPath, prefsAction, prefsKey);
    if (*lexicon) {
        // status is taken out first, which leaves two actions, so whatever is not "export" below
        // is an import. The action cannot be empty here, as the parse demands one.
        if (lexiconAction == "status") return LexiconStatus(lexiconDir, lexiconName);
        return lexiconAction == "export"
                   ? ExportLexicon(lexiconDir, lexiconName, lexiconCsv)
                   : ImportLexicon(lexiconDir, lexiconName, lexiconCsv, mergeOptions);
    }
    return 2;
}
