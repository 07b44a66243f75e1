// One run of the game, as every runner sets it up: the game folder, the input script, the
// preference store, the trace and the log, then the start scene. `run` steps it headless;
// `play` and `shot` step the same session and draw it.
#pragma once

#include "engine/ConsoleLog.h"
#include "engine/Engine.h"
#include "engine/InputScript.h"
#include "engine/prefs/SqlitePrefs.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace gloam {

struct RunOptions {
    std::string gameDir = GLOAM_CONTENT_DIR;
    std::string scene;
    bool strict = false; // a run that logged an error fails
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

void PrintProblems(const Diagnostics& diag);

class Session {
public:
    Session();
    ~Session();
    // Everything up to the start scene; `beforeStart` runs just before it loads (a window
    // sets the screen's size there). On failure the message is printed and `exitCode` set.
    bool Open(const RunOptions& o, const char* command,
              const std::function<void(Engine&)>& beforeStart = {});
    // One frame of `dt`: the script's due events, the frame, the preference store's clock.
    void Step(double dt);
    // Frames the options ask for: --frames, --seconds, or the script's end plus a second.
    int64_t FramesWanted(const RunOptions& o, double defaultSeconds) const;
    // Writes out the trace lines so far, so a watcher of the file sees the run as it goes.
    void FlushTrace() { traceFile_.flush(); }
    // Whether every trace line so far reached its file.
    bool TraceWritten() const { return !traceFailed_; }
    // Saves the preferences and writes the dump when asked; false when the dump failed.
    bool Finish(const RunOptions& o, const char* command);

    Engine& engine() { return *engine_; }
    World& world() { return engine_->world(); }
    InputScript& script() { return script_; }
    const std::map<std::string, int>& eventCounts() const { return eventCounts_; }
    int exitCode = 0;

private:
    Registry registry_;
    std::unique_ptr<Engine> engine_;
    InputScript script_;
    std::unique_ptr<SqlitePrefs> prefs_;
    std::ofstream traceFile_;
    bool traceFailed_ = false;
    std::map<std::string, int> eventCounts_;
    ConsoleLogSink console_;
    std::unique_ptr<TraceLogSink> traceLog_;
};

} // namespace gloam
