// The saving benchmarks' shared parts: a scratch folder, the usual durable replacement of a
// file, and the two write loops (preference store, file) measured against each other.
#pragma once

#include "engine/prefs/SqlitePrefs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace gloam::bench {

// A scratch folder under TMPDIR (or /tmp), so that the disk measured can be chosen.
class Scratch {
public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gloam-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes a temporary, fsyncs it, renames it over the target and fsyncs the folder so that the
// rename itself is on the disk. False when any step fails.
inline bool ReplaceFileDurably(int folder, const std::string& temporary, const std::string& target,
                               const std::string& text) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written =
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    return close(fd) == 0 && written && rename(temporary.c_str(), target.c_str()) == 0 &&
           fsync(folder) == 0;
}

// Each round writes a text that differs from the last one, as each save does.
inline void NextText(std::string& text, int64_t round) {
    if (text.empty()) return;
    const size_t back = static_cast<size_t>(round % 64) + 1;
    text[text.size() - std::min(back, text.size())] = static_cast<char>('a' + round % 26);
}

// One committed transaction per round under "savedgame": safe from a crash of the process; with
// `save`, also the checkpoint that makes it safe from a power loss (the store's own schedule).
inline void PrefsWriteLoop(benchmark::State& state, std::string text, bool save) {
    Scratch scratch;
    std::string error;
    auto prefs = SqlitePrefs::Open(scratch.Path() / "prefs.sqlite", &error);
    if (!prefs) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t round = 0;
    for (auto _ : state) {
        NextText(text, ++round);
        prefs->SetString("savedgame", text);
        if (save) prefs->Save();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}

// The same rounds written with ReplaceFileDurably.
inline void FileWriteLoop(benchmark::State& state, std::string text) {
    Scratch scratch;
    const std::string target = (scratch.Path() / "savedgame.txt").string();
    const std::string temporary = target + ".tmp";
    const int folder = open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY);
    int64_t round = 0;
    for (auto _ : state) {
        NextText(text, ++round);
        if (!ReplaceFileDurably(folder, temporary, target, text)) {
            state.SkipWithError("writing the file failed");
            break;
        }
    }
    close(folder);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}

} // namespace gloam::bench
