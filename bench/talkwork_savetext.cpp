// links: gloam_talkwork
// Cost of Talkwork's save text for a large dialogue state: 2,000 variables, 200 quests and
// 500 persistent records.
#include "kits/talkwork/VariableStore.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace {

using namespace gloam::talkwork;

constexpr int kVariables = 2000;
constexpr int kQuests = 200;
constexpr int kRecords = 500;

// The names made here, "Variable_7" or "Quest number 4", are the ones ChangeEverything builds
// again to set values, so a changed pattern has to change in both places.
DialogueDatabase LargeDatabase() {
    DialogueDatabase db;
    db.name = "bench";
    for (int i = 0; i < 20; ++i)
        db.actors.push_back({"Actor " + std::to_string(i), {{"Health", LuaValue(100)}}});
    for (int i = 0; i < kQuests; ++i)
        db.quests.push_back({"Quest number " + std::to_string(i),
                             "unassigned",
                             {{"Description", LuaValue("What quest " + std::to_string(i) +
                                                       " asks of the player, in a sentence.")},
                              {"Reward", LuaValue(i * 10)},
                              {"Optional", LuaValue(i % 2 == 0)}}});
    for (int i = 0; i < kVariables; ++i) {
        LuaValue initial;
        // The remainder picks the initial value's type, so the 2,000 variables split into 500 each
        // of booleans, integers, floating-point numbers and strings. ChangeEverything switches on
        // the same remainder and so keeps each variable's type: Variable_6 (6 % 4 = 2) starts as
        // 0.0 and becomes 6 / 7.0.
        switch (i % 4) {
        case 0:
            initial = LuaValue(false);
            break;
        case 1:
            initial = LuaValue(0);
            break;
        case 2:
            initial = LuaValue(0.0);
            break;
        default:
            initial = LuaValue("none");
        }
        db.variables.push_back({"Variable_" + std::to_string(i), initial});
    }
    return db;
}

std::string RecordKey(int i) {
    return "/Level/Props/Object_" + std::to_string(i);
}
std::string RecordText(int i) {
    return "position=" + std::to_string(i) + ".25,0,-3.5;rotation=0,90,0;active=true";
}

void ChangeEverything(VariableStore& store) {
    for (int i = 0; i < kVariables; ++i) {
        const std::string name = "Variable_" + std::to_string(i);
        switch (i % 4) {
        case 0:
            store.SetVariable(name, true);
            break;
        case 1:
            store.SetVariable(name, i);
            break;
        case 2:
            // Dividing by 7 gives mostly fractions with no short decimal form, such as 2 / 7.0 =
            // 0.2857..., so the text carries long numbers as well as short ones.
            store.SetVariable(name, i / 7.0);
            break;
        default:
            // The quotes inside the value are part of the load: the save text is run as Lua by
            // RawLuaRunsTheText, so they have to come through as valid Lua.
            store.SetVariable(name, "visited \"room\" " + std::to_string(i));
        }
    }
    // The step of 2 moves 100 of the 200 quests to "active" and leaves the others at the
    // "unassigned" they were declared with.
    for (int i = 0; i < kQuests; i += 2)
        store.SetQuestState("Quest number " + std::to_string(i), "active");
    for (int i = 0; i < kRecords; ++i)
        store.SetPersistentData(RecordKey(i), RecordText(i));
    // LargeDatabase declares no variable of this name, so the state also holds one that exists
    // only because it was set.
    store.SetVariable("SavedLevelName", "Cellar");
}

VariableStoreSettings BenchSettings() {
    return {};
}

// With `recordHooks`, as the game saves: every persistent component records its state first.
void MeasureGetSaveText(benchmark::State& state, bool recordHooks) {
    VariableStore store(LargeDatabase(), BenchSettings());
    ChangeEverything(store);
    if (recordHooks)
        store.AddPersistentHooks(
            [](VariableStore& s) {
                // These are the same keys and texts that ChangeEverything has already stored, so
                // the hook rewrites the 500 records without adding to them. The two GetSaveText
                // benchmarks therefore differ in the work of recording and not in the state being
                // saved.
                for (int i = 0; i < kRecords; ++i)
                    s.SetPersistentData(RecordKey(i), RecordText(i));
            },
            {});
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = store.GetSaveText();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void GetSaveText(benchmark::State& state) {
    MeasureGetSaveText(state, false);
}
BENCHMARK(GetSaveText)->Unit(benchmark::kMillisecond);

void GetSaveTextWithRecordHooks(benchmark::State& state) {
    MeasureGetSaveText(state, true);
}
BENCHMARK(GetSaveTextWithRecordHooks)->Unit(benchmark::kMillisecond);

void ApplySaveText(benchmark::State& state) {
    std::string text;
    {
        // The inner block destroys the source store before the timed loop, leaving only its text.
        VariableStore source(LargeDatabase(), BenchSettings());
        ChangeEverything(source);
        text = source.GetSaveText();
    }
    // A single store takes the text in every iteration, so from the second one on the text is
    // applied over a state that already holds the same values.
    VariableStore store(LargeDatabase(), BenchSettings());
    bool ok = true;
    for (auto _ : state) {
        // The call stands left of && so that it still runs after an earlier failure. The other way
        // round, one failure would turn the remaining iterations into empty ones.
        ok = store.ApplySaveText(text) && ok;
        benchmark::DoNotOptimize(ok);
    }
    if (!ok) state.SkipWithError("the save text was not applied");
    state.counters["text_bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ApplySaveText)->Unit(benchmark::kMillisecond);

// The yardstick for ApplySaveText: plain Lua running the same text in a fresh state, with
// nothing checked, completed or kept.
void RawLuaRunsTheText(benchmark::State& state) {
    std::string text;
    {
        VariableStore source(LargeDatabase(), BenchSettings());
        ChangeEverything(source);
        text = source.GetSaveText();
    }
    bool ok = true;
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        // The chunk runs in a state with no standard library opened, and "t" accepts source text
        // but no precompiled chunk. As in ApplySaveText, `ok` comes last so that a failed
        // iteration does not stop later ones from doing the work.
        ok = luaL_loadbufferx(L, text.data(), text.size(), "=save text", "t") == LUA_OK &&
             lua_pcall(L, 0, 0, 0) == LUA_OK && ok;
        // Each iteration has to close the state it opened, so the time includes creating and
        // freeing a Lua state besides running the text.
        lua_close(L);
        benchmark::DoNotOptimize(ok);
    }
    if (!ok) state.SkipWithError("the save text did not run");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RawLuaRunsTheText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
