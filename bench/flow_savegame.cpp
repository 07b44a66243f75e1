// links: gloam_talkwork gloam_prefs gloam_host
// The saved game as the game makes it: the dialogue kit's save text and its apply for a store of
// 2,000 variables and 200 quests with 500 persistent objects in the scene, and one preference
// write of that text against a durable file replacement of the same bytes.
#include "engine/prefs/SqlitePrefs.h"
#include "host/World.h"
#include "kits/talkwork/PersistentPositionData.h"
#include "kits/talkwork/TalkworkController.h"

#include "BenchFiles.h"
#include "host/driver/WorldDriver.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace gloam;
using namespace gloam::talkwork;

constexpr int kVariables = 2000;
constexpr int kQuests = 200;
constexpr int kObjects = 500;

std::string DatabaseJson() {
    nlohmann::json db = {{"name", "main"}};
    for (int i = 0; i < kQuests; ++i)
        db["quests"].push_back(
            {{"name", "Quest number " + std::to_string(i)},
             {"fields",
              {{"Description", "What quest " + std::to_string(i) + " asks of the player."},
               {"Reward", i * 10}}}});
    for (int i = 0; i < kVariables; ++i) {
        nlohmann::json initial = i % 3 == 0   ? nlohmann::json(false)
                                 : i % 3 == 1 ? nlohmann::json(0)
                                              : nlohmann::json("none");
        db["variables"].push_back({{"name", "Variable_" + std::to_string(i)}, {"value", initial}});
    }
    return db.dump();
}

// A world holding the kit, loaded from a database file, and 500 objects that keep their pose,
// each moved somewhere, with every variable and half the quests changed.
class SavedGameWorld {
public:
    SavedGameWorld() {
        std::ofstream(scratch_.Path() / "main.json") << DatabaseJson();
        assets_.SetFolder(scratch_.Path());
        auto asset = std::make_unique<PlainAsset>(AssetKind::Database);
        asset->name = "main";
        asset->file = "main.json";
        const Asset* database = asset.get();
        assets_.Add(std::move(asset));
        WorldDriver(world_).SetAssets(&assets_);
        kit_ = &world_.CreateObject("Talkwork")
                    .AddComponent<TalkworkController>(
                        [&](TalkworkController& c) { c.initialDatabase = database; });
        for (int i = 0; i < kObjects; ++i) {
            GameObject& o = world_.CreateObject("Object_" + std::to_string(i));
            o.AddComponent<PersistentPositionData>();
            o.transform().SetPosition(Vec3(i * 0.25f, 0, -3.5f));
            o.transform().SetEulerAngles(Vec3(0, static_cast<float>(i % 360), 0));
        }
        WorldDriver(world_).BeginFrame(1.0 / 60);
        WorldDriver(world_).RunStartAndUpdate(); // the persistent components attach as they start
        WorldDriver(world_).EndFrame();
        VariableStore& store = kit_->store();
        for (int i = 0; i < kVariables; ++i) {
            const std::string name = "Variable_" + std::to_string(i);
            if (i % 3 == 0)
                store.SetVariable(name, true);
            else if (i % 3 == 1)
                store.SetVariable(name, i);
            else
                store.SetVariable(name, "visited \"room\" " + std::to_string(i));
        }
        for (int i = 0; i < kQuests; i += 2)
            store.SetQuestState("Quest number " + std::to_string(i), "active");
    }
    TalkworkController& kit() { return *kit_; }

private:
    gloam::bench::Scratch scratch_;
    Assets assets_;
    World world_;
    TalkworkController* kit_ = nullptr;
};

void BM_GetSaveText(benchmark::State& state) {
    SavedGameWorld w;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = w.kit().GetSaveText();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetSaveText)->Unit(benchmark::kMillisecond);

void BM_ApplySaveText(benchmark::State& state) {
    SavedGameWorld w;
    const std::string text = w.kit().GetSaveText();
    for (auto _ : state)
        if (!w.kit().ApplySaveText(text, ResetOption::KeepLoadedDatabases)) {
            state.SkipWithError("the save text did not apply");
            break;
        }
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ApplySaveText)->Unit(benchmark::kMillisecond);

std::string SaveText() {
    SavedGameWorld w;
    return w.kit().GetSaveText();
}

// One committed transaction, as SaveOnStart makes it; with the checkpoint in the second.
void BM_PrefsWriteOfTheSaveText(benchmark::State& state) {
    gloam::bench::PrefsWriteLoop(state, SaveText(), false);
}
BENCHMARK(BM_PrefsWriteOfTheSaveText)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PrefsWriteOfTheSaveTextThenSave(benchmark::State& state) {
    gloam::bench::PrefsWriteLoop(state, SaveText(), true);
}
BENCHMARK(BM_PrefsWriteOfTheSaveTextThenSave)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The usual durable replacement of a file (BenchFiles.h).
void BM_FileWriteFsyncRenameOfTheSaveText(benchmark::State& state) {
    gloam::bench::FileWriteLoop(state, SaveText());
}
BENCHMARK(BM_FileWriteFsyncRenameOfTheSaveText)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("scratch_folder", fs::temp_directory_path().string());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
