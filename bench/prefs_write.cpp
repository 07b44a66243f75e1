// links: gloam_prefs gloam_host
// One 300 KB preference write (as a saved game is) against replacing a file with the same bytes.
#include "engine/prefs/SqlitePrefs.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kTextBytes = 300 * 1024;

std::string Text() {
    return std::string(kTextBytes, 's');
}

// Each round writes a text that differs from the last one, as each save does.
void NextText(std::string& text, int64_t round) {
    text[static_cast<size_t>(round) % text.size()] = static_cast<char>('a' + round % 26);
}

void Write(benchmark::State& state, bool save) {
    gloam::bench::Scratch scratch;
    std::string error;
    auto prefs = gloam::SqlitePrefs::Open(scratch.Path() / "prefs.sqlite", &error);
    if (!prefs) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string text = Text();
    int64_t round = 0;
    for (auto _ : state) {
        NextText(text, ++round);
        prefs->SetString("savedgame", text);
        if (save) prefs->Save();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextBytes));
}

// One committed transaction: safe from a crash of the process, not yet synced to the disk.
void BM_PrefsSetString(benchmark::State& state) {
    Write(state, false);
}

// The transaction and a checkpoint: safe from a power loss too (what Tick does every few seconds).
void BM_PrefsSetStringThenSave(benchmark::State& state) {
    Write(state, true);
}

// The usual durable replacement of a file (BenchFiles.h).
void BM_FileWriteFsyncRename(benchmark::State& state) {
    gloam::bench::Scratch scratch;
    const std::string target = (scratch.Path() / "savedgame.txt").string();
    const std::string temporary = target + ".tmp";
    const int folder = open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY);
    std::string text = Text();
    int64_t round = 0;
    for (auto _ : state) {
        NextText(text, ++round);
        if (!gloam::bench::ReplaceFileDurably(folder, temporary, target, text)) {
            state.SkipWithError("writing the file failed");
            break;
        }
    }
    close(folder);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextBytes));
}

// Real time: most of a durable write is spent waiting for the disk, not on the processor.
BENCHMARK(BM_PrefsSetString)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrefsSetStringThenSave)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileWriteFsyncRename)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("scratch_folder", fs::temp_directory_path().string());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
