// links: gloam_prefs gloam_host
// One 300 KB preference write (as a saved game is) against replacing a file with the same bytes.
#include "engine/prefs/SqlitePrefs.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t kTextBytes = 300 * 1024;

std::string Text() {
    return std::string(kTextBytes, 's');
}

// One committed transaction: safe from a crash of the process, not yet synced to the disk.
void BM_PrefsSetString(benchmark::State& state) {
    gloam::bench::PrefsWriteLoop(state, Text(), false);
}

// The transaction and a checkpoint: safe from a power loss too (what Tick does every few seconds).
void BM_PrefsSetStringThenSave(benchmark::State& state) {
    gloam::bench::PrefsWriteLoop(state, Text(), true);
}

// The usual durable replacement of a file (BenchFiles.h).
void BM_FileWriteFsyncRename(benchmark::State& state) {
    gloam::bench::FileWriteLoop(state, Text());
}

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
