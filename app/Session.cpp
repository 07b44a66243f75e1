// Setting up a run: game folder, input script, preference store, trace, log, start scene.
#include "Session.h"

#include "Components.h"
#include "engine/Dump.h"
#include "host/Suggest.h"

#include <cmath>
#include <iostream>

namespace gloam {

// Goes to standard error, which keeps it apart from what a command prints on standard output.
void PrintProblems(const Diagnostics& diag) {
    for (const Problem& p : diag.All())
        std::cerr << "problem: " << p.Text() << "\n";
}

// The registry is filled before the engine is built on it. It is also declared before the engine,
// so it outlives it.
Session::Session() {
    RegisterAllComponents(registry_);
    engine_ = std::make_unique<Engine>(registry_);
}

Session::~Session() {
    // The scene goes first: its components may still log, trace or write preferences.
    engine_.reset();
    // The store closes after it, with the engine's log gone: what its last save cannot write
    // goes to standard error.
    if (prefs_) {
        prefs_->SetChangeListener({});
        prefs_->SetErrorListener([](const std::string& m) { std::cerr << "error: " << m << "\n"; });
        prefs_.reset();
    }
}

bool Session::Open(const RunOptions& o, const char* command,
                   const std::function<void(Engine&)>& beforeStart) {
    Engine& engine = *engine_;
    World& world = engine.world();
    Diagnostics diag;
    if (!engine.LoadGame(o.gameDir, diag)) {
        PrintProblems(diag);
        std::cerr << "gloam " << command << ": the game folder '" << o.gameDir
                  << "' has problems; run gloam check\n";
        exitCode = 1;
        return false;
    }
    // An unknown start scene is refused before anything is opened or written.
    if (!o.scene.empty() && !engine.game().HasScene(o.scene)) {
        const auto& names = engine.game().sceneNames();
        std::cerr << "gloam " << command << ": no scene named '" << o.scene
                  << "' (the scenes: " << Joined(names) << ")" << DidYouMean(o.scene, names)
                  << "\n";
        exitCode = 1;
        return false;
    }
    if (!o.input.empty() && !script_.Load(o.input, diag)) {
        PrintProblems(diag);
        exitCode = 2;
        return false;
    }
    // A store that cannot be used as it is does not stop the game: its preferences live in
    // memory, and the warning (logged once the log has its sinks) says why and how to start a
    // fresh store.
    std::string prefsWarning;
    prefs_ = o.memoryPrefs ? SqlitePrefs::OpenInMemory()
                           : SqlitePrefs::OpenOrKeepInMemory(
                                 o.prefs.empty() ? DefaultPrefsPath() : o.prefs, &prefsWarning);
    if (!prefs_) {
        std::cerr << "gloam " << command << ": the preferences cannot be kept even in memory\n";
        exitCode = 1;
        return false;
    }

    // The trace: to the file when asked, and always into the summary's counts.
    if (!o.trace.empty()) {
        traceFile_.open(o.trace, std::ios::trunc);
        if (!traceFile_) {
            std::cerr << "gloam " << command << ": can't write the trace file '" << o.trace
                      << "'\n";
            exitCode = 2;
            return false;
        }
        world.trace().AddSink([this, file = o.trace](const nlohmann::json& line) {
            if (traceFailed_) return;
            traceFile_ << JsonText(line) << '\n';
            if (traceFile_) return;
            // A full disk, say: said once, and the trace stops there.
            traceFailed_ = true;
            std::cerr << "error: the trace file '" << file
                      << "' could not be written (is the disk full?); the trace stops here\n";
            exitCode = 2;
        });
    }
    world.trace().AddSink(
        [this](const nlohmann::json& line) { ++eventCounts_[line["ev"].get<std::string>()]; });
    prefs_->SetChangeListener([&world](const SqlitePrefs::Change& c) {
        if (!world.trace().On()) return;
        if (c.event == "prefs.delete_all") {
            world.trace().Emit("prefs.delete_all", {});
        } else if (c.event == "prefs.set") {
            TraceValue v = std::string(c.value);
            if (c.kind == Prefs::Kind::Int) v = std::stoll(std::string(c.value));
            if (c.kind == Prefs::Kind::Float) v = std::stod(std::string(c.value));
            world.trace().Emit("prefs.set", {{"key", c.key}, {"value", v}});
        } else {
            world.trace().Emit(c.event, {{"key", c.key}});
        }
    });
    prefs_->SetErrorListener([&world](const std::string& m) { world.log().Error(m); });
    engine.SetPrefs(prefs_.get());
    engine.SetUrlHandler(o.urlHandler);
    world.gui().SetTraceDrawLists(o.traceGui);
    traceLog_ = std::make_unique<TraceLogSink>(world.trace());
    if (!o.quiet) world.log().AddSink(&console_);
    world.log().AddSink(traceLog_.get());
    world.random().Seed(o.seed);
    if (!prefsWarning.empty()) world.log().Warning(prefsWarning);

    if (beforeStart) beforeStart(engine);
    const std::string start = o.scene.empty() ? engine.game().sceneNames().front() : o.scene;
    if (!engine.StartScene(start)) {
        std::cerr << "gloam " << command << ": the scene '" << start << "' couldn't start\n";
        exitCode = 1;
        return false;
    }
    return true;
}

// An explicit frame count wins, then seconds, then the script's last event plus one second, and
// without a script the caller's default.
int64_t Session::FramesWanted(const RunOptions& o, double defaultSeconds) const {
    if (o.frames > 0) return o.frames;
    const double secs =
        o.seconds > 0 ? o.seconds : (o.input.empty() ? defaultSeconds : script_.LastTime() + 1);
    // A part of a frame counts as a whole one: 1.25 s at 0.5 s per frame is 2.5, so 3 frames. The
    // small subtraction absorbs rounding: a quotient of 60.0000000001 gives 60 frames and not 61.
    return static_cast<int64_t>(std::ceil(secs / o.dt - 1e-9));
}

void Session::Step(double dt) {
    World& world = engine_->world();
    // The script is given the time at which the coming frame ends: at 1.0 s with a dt of 0.5 it is
    // asked for what is due at 1.5 s. Applying it before Frame lets that frame see the input.
    script_.ApplyDue(*engine_, world.time().unscaledTime + dt);
    engine_->Frame(dt);
    prefs_->Tick(dt);
}

bool Session::Finish(const RunOptions& o, const char* command) {
    prefs_->Save();
    if (traceFile_.is_open() && !traceFailed_ && !traceFile_.flush()) {
        traceFailed_ = true;
        std::cerr << "gloam " << command << ": the trace file '" << o.trace
                  << "' could not be written (is the disk full?)\n";
    }
    if (traceFailed_) {
        exitCode = 2;
        return false;
    }
    if (o.dump.empty()) return true;
    std::ofstream out(o.dump, std::ios::trunc);
    WriteDump(engine_->world(), out);
    if (!out) {
        std::cerr << "gloam " << command << ": can't write the dump file '" << o.dump << "'\n";
        exitCode = 2;
        return false;
    }
    return true;
}

} // namespace gloam
