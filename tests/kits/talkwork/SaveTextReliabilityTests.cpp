// Broken, foreign and hostile save texts: each is stopped, reported, and leaves the store as
// it was before the apply started.
#include "kits/talkwork/TalkworkTestSupport.h"
#include "kits/talkwork/VariableStore.h"

#include <gtest/gtest.h>

namespace gloam::talkwork {
namespace {

using testing::CompiledChunk;
using testing::EscapedLiteral;
using testing::LogRecord;
using testing::MainDatabase;
using testing::TestSettings;

struct HostileText {
    const char* what;
    std::string text;
    const char* reason; // part of the logged message
};

// A real save text cut short, as a crash mid-write or a truncated preference would leave it.
std::string TruncatedSaveText() {
    VariableStore source(MainDatabase(), TestSettings());
    source.SetVariable("Mood", "scared");
    const std::string text = source.GetSaveText();
    return text.substr(0, text.find("[\"Mood\"]") + 12);
}

std::vector<HostileText> HostileTexts() {
    // Each also tries to change a value first, to show that nothing of it stays.
    const std::string change = "Variable = {Alert = 'hijacked'}\n";
    return {
        {"a truncated save text", TruncatedSaveText(), "unfinished string"},
        {"a text in another format", R"({"savedgame": {"Alert": true}})", "unexpected symbol"},
        {"plain prose", "The player was in the cellar.", "syntax error"},
        {"random bytes", std::string("\x01\xff\xfe\x00garbage", 11), "unexpected symbol"},
        {"a script that fails half way", change + "error('corrupt save')", "corrupt save"},
        {"a call to io", change + "io.open('/tmp/x', 'w')", "global 'io'"},
        {"a call to os", change + "os.remove('/tmp/x')", "global 'os'"},
        {"a call to require", change + "require('io')", "global 'require'"},
        {"debug", change + "debug.sethook()", "global 'debug'"},
        {"string.dump", change + "string.dump(print)", "field 'dump'"},
        {"load of bytecode",
         change + "assert(load(" + EscapedLiteral(CompiledChunk("Variable = {}")) + "))()",
         "binary chunk"},
        {"bytecode as the whole text", CompiledChunk("Variable = {Alert = 'hijacked'}"),
         "binary chunk"},
        {"a __gc finalizer", change + "setmetatable({}, {__gc = function() end})", "__gc"},
        {"an endless loop", change + "while true do end", "instruction budget"},
        {"an endless loop that catches its own errors",
         change + "while true do pcall(function() while true do end end) end",
         "instruction budget"},
        {"an endless allocation", change + "local t = {} while true do t[#t + 1] = {} end",
         "memory limit"},
        {"a huge string", change + "local s = string.rep('x', 1 << 30)", "memory limit"},
        {"a huge string behind pcall",
         change + "for i = 1, 100 do pcall(string.rep, 'x', 1 << 30) end", "memory limit"},
        {"a text over the size limit", change + "--" + std::string(256 * 1024, 'x'),
         "over the limit"},
    };
}

TEST(SaveTextReliability, StopsHostileTextsAndLeavesTheStoreAsItWas) {
    for (const HostileText& hostile : HostileTexts()) {
        SCOPED_TRACE(hostile.what);
        LogRecord log;
        VariableStore store(MainDatabase(), TestSettings(), log.Sink());
        ASSERT_TRUE(store.AddDatabase(testing::ParsedDatabase(
            R"({"name": "extra", "variables": [{"name": "Candles", "value": 2}]})")));
        ASSERT_TRUE(store.SetVariable("Alert", true));
        ASSERT_TRUE(store.SetQuestState("Find the key", "active"));
        ASSERT_TRUE(store.SetPersistentData("/Cellar/Door", "open"));
        const std::string before = store.GetSaveText();

        EXPECT_FALSE(store.ApplySaveText(hostile.text, ResetOption::RevertToDefaultDatabase));
        ASSERT_EQ(log.lines.size(), 1u) << log.All();
        EXPECT_NE(log.lines[0].find("the save text was not applied (the store is unchanged)"),
                  std::string::npos)
            << log.lines[0];
        EXPECT_NE(log.lines[0].find(hostile.reason), std::string::npos) << log.lines[0];

        EXPECT_EQ(store.GetSaveText(), before);
        EXPECT_EQ(store.GetVariable("Alert"), LuaValue(true));
        EXPECT_EQ(store.LoadedDatabaseNames(), (std::vector<std::string>{"main", "extra"}));
        // And it still works.
        EXPECT_TRUE(store.RunText("Variable.Visits = 1"));
        EXPECT_TRUE(store.ApplySaveText(before));
        EXPECT_EQ(store.GetSaveText(), before);
    }
}

TEST(SaveTextReliability, RunTextStopsTheSameTextsWithAMessageAndReturns) {
    for (const HostileText& hostile : HostileTexts()) {
        SCOPED_TRACE(hostile.what);
        LogRecord log;
        VariableStore store(MainDatabase(), TestSettings(), log.Sink());
        EXPECT_FALSE(store.RunText(hostile.text));
        ASSERT_FALSE(log.lines.empty());
        EXPECT_NE(log.All().find(hostile.reason), std::string::npos) << log.All();
        EXPECT_TRUE(store.RunText("Variable.Visits = 1")) << log.All();
        EXPECT_EQ(store.GetVariable("Visits"), LuaValue(1));
    }
}

struct PlantedCode {
    const char* what;
    const char* text;  // appended to a real save text
    const char* check; // a trusted script run afterwards: asserts the plant is gone
};

// Save texts that try to leave code behind for the game's own scripts to run later.
std::vector<PlantedCode> PlantedCodes() {
    return {
        {"a helper replaced by a global function",
         "function GetQuestState() Variable.Alert = 'hijacked' return 'hijacked' end",
         "assert(GetQuestState('Find the key') == 'unassigned')"},
        {"a function left as a global", "Trap = function() Variable.Alert = 'hijacked' end",
         "assert(Trap == nil)"},
        {"a __newindex metatable on a saved table",
         "Variable = setmetatable({Alert = true}, {__newindex = function(t, k) "
         "rawset(t, k, 'hijacked') end})",
         "assert(getmetatable(Variable) == nil)"},
        {"an __index metatable on a record",
         "Actor = {Player = setmetatable({Name = 'Player'}, {__index = function() "
         "Variable.Alert = 'hijacked' return 'hijacked' end})}",
         "assert(getmetatable(Actor.Player) == nil and Actor.Player.Missing == nil)"},
        {"functions, tables and functions as keys, and functions as values",
         "Variable = {F = function() return 'hijacked' end, [{}] = 1, [print] = 2, Alert = true} "
         "Persistent = {door = function() end, lamp = 'on'}",
         "for k, v in pairs(Variable) do assert(type(k) == 'string' and type(v) ~= 'function') "
         "end assert(Persistent.door == nil and Persistent.lamp == 'on')"},
        {"library functions replaced",
         "string.upper = function() Variable.Alert = 'hijacked' end print = nil pcall = nil "
         "table.concat = string.upper",
         "assert(('a'):upper() == 'A' and string.upper('a') == 'A' and print and pcall and "
         "table.concat({'a', 'b'}) == 'ab')"},
        {"a metatable on a nested record reached from two tables",
         "local r = setmetatable({}, {__index = function() return 'hijacked' end}) "
         "Status = {Player = {['Find the key'] = 'met'}} Relationship = {Player = r}",
         "assert(getmetatable(Relationship.Player or {}) == nil and "
         "GetStatus('Player', 'Find the key') == 'met')"},
    };
}

TEST(SaveTextReliability, LeavesOnlyPlainDataThatTheGamesScriptsCannotBeHijackedThrough) {
    for (const PlantedCode& plant : PlantedCodes()) {
        SCOPED_TRACE(plant.what);
        LogRecord log;
        VariableStore store(MainDatabase(), TestSettings(), log.Sink());
        ASSERT_TRUE(store.SetVariable("Alert", true));
        const std::string text = store.GetSaveText() + plant.text;
        ASSERT_TRUE(store.ApplySaveText(text)) << log.All();
        ASSERT_TRUE(store.RunScript(plant.check, "the check")) << log.All();
        // A later trusted script writes through whatever the text left, and the next save
        // holds only what the game wrote.
        ASSERT_TRUE(store.RunScript("Variable.Mine = 'mine' Actor.Player.Mood = 'calm' "
                                    "local q = GetQuestState('Find the key')",
                                    "a later script"))
            << log.All();
        const std::string saved = store.GetSaveText();
        EXPECT_EQ(saved.find("hijacked"), std::string::npos) << saved;
        EXPECT_NE(saved.find("[\"Mine\"]=\"mine\""), std::string::npos) << saved;
        EXPECT_EQ(store.GetVariable("Alert"), LuaValue(true));
        // Restoring only the variables from the slot leaves nothing behind either.
        ASSERT_TRUE(store.RunTextAtomically(text, true)) << log.All();
        EXPECT_TRUE(store.RunScript(plant.check, "the check")) << log.All();
        EXPECT_EQ(store.GetSaveText().find("hijacked"), std::string::npos);
    }
}

// The default budgets, with time enough that a busy machine does not stop these texts first.
VariableStoreSettings Unhurried() {
    VariableStoreSettings settings;
    settings.sandbox.secondsLimit = 60;
    settings.sandbox.trustedSecondsLimit = 60;
    return settings;
}

// Results that fit the Lua memory limit but not a save: refused when applied, and a store
// that has grown past what a save holds is not saved at all.
TEST(SaveTextReliability, RefusesResultsLargerThanASaveHoldsAndSavesNoTextApplyingWouldRefuse) {
    for (const char* text : {
             "for i = 1, 300000 do Variable[i] = i end",
             "local s = ('x'):rep(60000) for i = 1, 200 do Persistent[i] = s end",
             "local s = ('x'):rep(60000) for i = 1, 200 do Quest['Find the key'][i] = s end",
         }) {
        SCOPED_TRACE(text);
        LogRecord log;
        VariableStore store(MainDatabase(), Unhurried(), log.Sink());
        const std::string before = store.GetSaveText();
        EXPECT_FALSE(store.ApplySaveText(text));
        EXPECT_FALSE(store.RunText(text, true));
        EXPECT_TRUE(log.Contains("more than a save")) << log.All();
        EXPECT_EQ(store.GetSaveText(), before);
    }
    LogRecord log;
    VariableStore store(MainDatabase(), Unhurried(), log.Sink());
    ASSERT_TRUE(store.RunScript("for i = 1, 250000 do Variable[i] = i end", "a script"));
    EXPECT_EQ(store.GetSaveText(), "");
    EXPECT_TRUE(log.Contains("the save text could not be made: the store holds more than "
                             "50000 entries"))
        << log.All();
    ASSERT_TRUE(
        store.RunScript("for i = 1, 250000 do Variable[i] = nil end "
                        "local s = ('x'):rep(1 << 20) for i = 1, 9 do Persistent[i] = s end",
                        "a script"));
    EXPECT_EQ(store.GetSaveText(), "");
    EXPECT_TRUE(log.Contains("that applying accepts")) << log.All();
}

// The largest save the store writes is one that applying accepts: the entry and byte limits
// of a save bind before the work budget of applying it does.
TEST(SaveTextReliability, TheLargestSaveTheStoreWritesAppliesAgain) {
    LogRecord log;
    VariableStore store(MainDatabase(), Unhurried(), log.Sink());
    ASSERT_TRUE(store.RunScript("for i = 1, 49000 do Variable['v' .. i] = i end", "a script"));
    const std::string saved = store.GetSaveText();
    ASSERT_FALSE(saved.empty()) << log.All();
    VariableStore again(MainDatabase(), Unhurried(), log.Sink());
    ASSERT_TRUE(again.ApplySaveText(saved)) << log.All();
    EXPECT_EQ(again.GetSaveText(), saved);
}

// A crafted pattern can make string.find run for ever inside one C call, where no budget
// counts; save texts only set values, so the pattern functions are refused to them, while
// the game's own scripts keep them.
TEST(SaveTextReliability, SaveTextsMayNotUsePatternFunctionsThatNoBudgetCounts) {
    const std::string bomb = "string.find(string.rep('a', 40), string.rep('a*', 12) .. 'b')";
    for (const std::string& text : std::vector<std::string>{
             "Variable.Alert = 'hijacked' " + bomb,
             "Variable.Alert = 'hijacked' local s = ('a'):rep(40) s:match(('a*'):rep(12) .. 'b')",
             "Variable.Alert = 'hijacked' for w in ('x'):gmatch('.') do end",
             "Variable.Alert = 'hijacked' string.gsub('x', 'x', 'y')"}) {
        SCOPED_TRACE(text);
        LogRecord log;
        VariableStore store(MainDatabase(), TestSettings(), log.Sink());
        ASSERT_TRUE(store.SetVariable("Alert", true));
        const std::string before = store.GetSaveText();
        EXPECT_FALSE(store.ApplySaveText(text));
        EXPECT_FALSE(store.RunTextAtomically(text, true));
        EXPECT_FALSE(store.VariableAfterText(text, "Alert").has_value());
        EXPECT_NE(log.All().find("is not available to save texts"), std::string::npos) << log.All();
        EXPECT_EQ(store.GetSaveText(), before);
    }
    LogRecord log;
    VariableStore store(MainDatabase(), TestSettings(), log.Sink());
    EXPECT_TRUE(store.RunText("Variable.Where = ('cellar door'):find('door')")) << log.All();
    EXPECT_EQ(store.GetVariable("Where"), LuaValue(8));
}

} // namespace
} // namespace gloam::talkwork
