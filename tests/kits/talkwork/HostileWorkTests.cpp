// Texts whose work happens where no instruction count sees it: inside C functions that call
// C metamethods, inside one table insert that rehashes colliding keys. Each ends within its
// budget with one message, the store as it was; the store's own saves still read back as
// Lua would run them.
#include "kits/talkwork/SaveTextReader.h"
#include "kits/talkwork/SaveTextWorker.h"
#include "kits/talkwork/TalkworkTestSupport.h"
#include "kits/talkwork/VariableStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gloam::talkwork {
namespace {

using testing::LogRecord;
using testing::MainDatabase;
using testing::TestSettings;

struct CWork {
    const char* what;
    std::string code;
    const char* reason;
};

// Integer keys that spread over 8192 slots and all share one slot of 16384: the insert that
// grows the table moves every key down one chain.
const char kCollidingKeys[] = "local t = {} for i = 1, 8193 do t[i * 16383] = true end";

std::vector<CWork> CWorks() {
    return {
        {"a sort whose length and elements come from C functions",
         "local t = setmetatable({}, {__len = function() return (1 << 31) - 2 end, "
         "__index = rawlen, __newindex = rawequal}) table.sort(t)",
         "instruction budget"},
        {"a sort of a plain length whose every element comes from a C __index",
         "local t = setmetatable({}, {__len = function() return 1 << 17 end, "
         "__index = rawlen, __newindex = rawequal}) table.sort(t)",
         "instruction budget"},
        {"a concatenation over a range given in floats",
         "table.concat(setmetatable({}, {__index = rawlen}), '', 1.0, 1e8)", "instruction budget"},
        {"number keys that collide once the table grows", kCollidingKeys, "collide"},
    };
}

TEST(HostileWork, SaveTextsAndScriptsWorkingInCEndWithOneMessageAndChangeNothing) {
    // Clocks generous enough for a loaded machine: what stops each is the work it is charged.
    VariableStoreSettings settings = TestSettings();
    settings.sandbox.secondsLimit = 60;
    settings.sandbox.trustedSecondsLimit = 60;
    for (const CWork& work : CWorks()) {
        SCOPED_TRACE(work.what);
        LogRecord log;
        VariableStore store(MainDatabase(), settings, log.Sink());
        ASSERT_TRUE(store.SetVariable("Alert", true));
        const std::string before = store.GetSaveText();

        EXPECT_FALSE(store.ApplySaveText("Variable = {Alert = 'hijacked'} " + work.code));
        ASSERT_EQ(log.lines.size(), 1u) << log.All();
        EXPECT_NE(log.lines[0].find("not applied (the store is unchanged)"), std::string::npos);
        EXPECT_NE(log.lines[0].find(work.reason), std::string::npos) << log.lines[0];
        EXPECT_EQ(store.GetSaveText(), before);

        // The game's own scripts (a dialogue entry's, say) are held to the same.
        log.lines.clear();
        EXPECT_FALSE(store.RunScript("Variable.Alert = 'hijacked' " + work.code, "entry 3"));
        ASSERT_EQ(log.lines.size(), 1u) << log.All();
        EXPECT_NE(log.lines[0].find("script stopped (entry 3)"), std::string::npos);
        EXPECT_NE(log.lines[0].find(work.reason), std::string::npos) << log.lines[0];
        EXPECT_EQ(store.GetSaveText(), before);
    }
}

TEST(HostileWork, ScriptsMayStillBuildLargeTablesOfOrdinaryNumberKeys) {
    VariableStore store(MainDatabase(), TestSettings());
    EXPECT_TRUE(store.RunScript("local t = {} for i = 1, 20000 do t[i * 7919] = i end "
                                "for i = 1, 20000 do t[-i - 0.5] = i end "
                                "Variable.Count = 0 for _ in pairs(t) do "
                                "Variable.Count = Variable.Count + 1 end",
                                ""));
    EXPECT_EQ(store.GetVariable("Count"), LuaValue(40000));
}

// A text of our own form made of `count` number keys, none of them in a list.
std::string OwnFormWithNumberKeys(int count) {
    std::string text(kSaveTextHeader);
    text += "Variable={\n";
    for (int i = 1; i <= count; ++i)
        text += "[" + std::to_string(i * 16383) + "]=true,\n";
    return text + "}\n";
}

TEST(HostileWork, OwnFormSavesWithTablesOfManyStrayNumberKeysAreRefused) {
    LogRecord log;
    VariableStore store(MainDatabase(), TestSettings(), log.Sink());
    const std::string before = store.GetSaveText();
    EXPECT_TRUE(store.ApplySaveText(OwnFormWithNumberKeys(4096))) << log.All();
    EXPECT_EQ(store.GetVariable("16383"), LuaValue());
    EXPECT_TRUE(store.ApplySaveText(before));

    EXPECT_FALSE(store.ApplySaveText(OwnFormWithNumberKeys(4097)));
    ASSERT_EQ(log.lines.size(), 1u) << log.All();
    EXPECT_NE(log.lines[0].find("more than 4096 number keys outside its list"), std::string::npos)
        << log.lines[0];
    EXPECT_EQ(store.GetSaveText(), before);
}

// The reader and Lua agree on every value the writer prints: the same save, once read as
// data and once (without its header, so no longer in our form) run by Lua, gives one store.
TEST(HostileWork, OwnFormIsReadAsLuaWouldRunIt) {
    VariableStore source(MainDatabase(), TestSettings());
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const LuaValue values[] = {
        LuaValue(std::numeric_limits<std::int64_t>::min()),
        LuaValue(std::numeric_limits<std::int64_t>::max()),
        LuaValue(-0.0),
        LuaValue(std::nan("")),
        LuaValue(std::numeric_limits<double>::infinity()),
        LuaValue(-std::numeric_limits<double>::infinity()),
        LuaValue(1e308),
        LuaValue(5e-324),
        LuaValue(-1.5e-7),
        LuaValue(100.0),
        LuaValue(bytes),
        LuaValue("\"quoted\" \\ and \xd0\xa0\xd1\x83\xd1\x81"),
        LuaValue(false),
    };
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(source.SetVariable("v" + std::to_string(i), values[i]));
    ASSERT_TRUE(source.RunScript("Variable[-3] = 'n' Variable[0.25] = 'f' Variable[1] = 'one' "
                                 "Variable[2] = 'two' Variable[1e300] = 'big' "
                                 "SetRelationship('Player', 'Guard', -2.5) "
                                 "SetStatus('Guard', 'Find the key', 'met') "
                                 "Actor.Player.Mood = 'calm'",
                                 ""));
    const std::string text = source.GetSaveText();
    ASSERT_EQ(text.substr(0, kSaveTextHeader.size()), kSaveTextHeader);

    LogRecord log;
    VariableStore read(MainDatabase(), TestSettings(), log.Sink());
    VariableStore run(MainDatabase(), TestSettings(), log.Sink());
    ASSERT_TRUE(read.ApplySaveText(text)) << log.All();
    ASSERT_TRUE(run.ApplySaveText(text.substr(kSaveTextHeader.size()))) << log.All();
    EXPECT_EQ(read.GetSaveText(), text);
    EXPECT_EQ(run.GetSaveText(), text);
    EXPECT_TRUE(std::signbit(std::get<double>(read.GetVariable("v2").data)));
}

TEST(HostileWork, ASaveTextThatRebindsTheTablesToOneLeavesEachItsOwn) {
    LogRecord log;
    VariableStore store(MainDatabase(), TestSettings(), log.Sink());
    ASSERT_TRUE(store.ApplySaveText("local t = {} Variable = t Actor = t Quest = t")) << log.All();
    EXPECT_EQ(store.GetQuestState("Find the key"), "unassigned");
    EXPECT_TRUE(store.RunScript("assert(Actor.Player.Health == 100) "
                                "assert(Variable.Player == nil and Quest.Player == nil)",
                                ""))
        << log.All();
}

TEST(HostileWork, AWorkerStuckInCIsStoppedAtItsDeadline) {
    const WorkerOutcome stuck = RunInWorker(
        [](std::string&, std::vector<std::string>&) {
            static volatile int never = 0;
            while (never == 0) {
            }
            return true;
        },
        0.2, 1024);
    EXPECT_EQ(stuck.end, WorkerOutcome::End::TimedOut);

    const WorkerOutcome done = RunInWorker(
        [](std::string& payload, std::vector<std::string>& lines) {
            lines.push_back("print: hello");
            payload = "tables";
            return true;
        },
        30, 1024);
    EXPECT_EQ(done.end, WorkerOutcome::End::Finished);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.payload, "tables");
    EXPECT_EQ(done.lines, (std::vector<std::string>{"print: hello"}));
}

} // namespace
} // namespace gloam::talkwork
