// The sandbox: what scripts may do, every way out that is shut, and the budgets.
#include "kits/talkwork/LuaSandbox.h"
#include "kits/talkwork/TalkworkTestSupport.h"

#include <gtest/gtest.h>

namespace gloam::talkwork {
namespace {

using testing::CompiledChunk;
using testing::EscapedLiteral;

// Limits low enough for runaway scripts to stop quickly, yet roomy enough for ordinary ones. Most
// tests build their sandbox from these; tests about one particular limit lower it further or start
// from the defaults. The expected numbers in the size tests follow from the values here.
SandboxSettings SmallBudgets() {
    SandboxSettings settings;
    // 4 MiB: a 1 << 30 byte string in the escape cases is 256 times this.
    settings.memoryLimit = 4u * 1024 * 1024;
    settings.instructionLimit = 5'000'000;
    settings.trustedInstructionLimit = 5'000'000;
    // 65536 bytes, the figure that the size error quotes.
    settings.maxTextSize = 64u * 1024;
    return settings;
}

TEST(LuaSandbox, RunsOrdinaryScriptsWithTheWhitelistedLibraries) {
    LuaSandbox sandbox(SmallBudgets());
    ASSERT_TRUE(sandbox.IsOpen()) << sandbox.OpenError();
    // A failed assert raises an error and so ends the run with ok false, which lets one check
    // cover the whole script. The word given to utf8.len has 5 letters in 10 bytes, so counting
    // bytes would fail. Global is read through load both before and after it is set, to show that
    // a loaded chunk sees the scripts' own globals.
    const RunResult result = sandbox.Run(R"lua(
        assert(string.format("%d-%s", 3, "x") == "3-x")
        assert(("abc"):upper() == "ABC")
        local t = {3, 1, 2}
        table.sort(t)
        assert(table.concat(t, ",") == "1,2,3")
        assert(math.max(1, 5) == 5 and math.type(1) == "integer")
        assert(utf8.len("дверь") == 5)
        local ok, err = pcall(error, "caught")
        assert(not ok and err == "caught")
        assert(select(2, xpcall(function() error("x", 0) end, function(m) return "handled " .. m end)) == "handled x")
        assert(load("return 1 + 1")() == 2)
        assert(load("return Global", "chunk")() == nil)
        Global = 7
        assert(load("return Global")() == 7, "load uses the scripts' environment")
        local proxy = setmetatable({}, {__index = function(_, k) return k .. "!" end})
        assert(proxy.hi == "hi!")
        assert(type(collectgarbage("count")) == "number")
        assert(_G == _ENV)
    )lua",
                                         "ordinary");
    EXPECT_TRUE(result.ok) << result.error;
}

// These library calls loop in C, where the instruction budget cannot stop them.
TEST(LuaSandbox, LibraryLoopsOutOfTheBudgetsReachFinishAtOnceOrKeepTheirResults) {
    LuaSandbox sandbox(SmallBudgets());
    // Repeating an empty string 1 << 40 times has an empty result but would keep a plain loop busy
    // for ages. The table lines check that results stay right: t goes from 1,2,3 to 0,1,2,3,9 and
    // back, then moving items 1 to 3 up by one gives 1,1,2,3.
    const RunResult result = sandbox.Run(R"lua(
        assert(string.rep("", 1 << 40) == "")
        assert((""):rep(1 << 40, "") == "")
        assert(string.rep("ab", 3, "-") == "ab-ab-ab" and string.rep("x", 0) == "")
        local t = {1, 2, 3}
        table.insert(t, 1, 0)
        table.insert(t, 9)
        assert(table.remove(t, 1) == 0 and table.remove(t) == 9)
        assert(table.concat(table.move(t, 1, 3, 2), ",") == "1,1,2,3")
        assert(#table.move({1, 2}, 1, 2, 1, {}) == 2)
    )lua",
                                         "library loops");
    EXPECT_TRUE(result.ok) << result.error;
}

TEST(LuaSandbox, GlobalsPersistBetweenRunsOfOneSandbox) {
    LuaSandbox sandbox(SmallBudgets());
    ASSERT_TRUE(sandbox.Run("Counter = 41", "first"));
    // Reads the value left by the first run, so 41 + 1 must give 42.
    EXPECT_TRUE(sandbox.Run("Counter = Counter + 1 assert(Counter == 42)", "second"));
}

// One script that must be refused, with the text that shows it was refused for the right reason.
struct EscapeCase {
    const char* name;
    // A std::string, not a literal, because the binary chunk cases are put together at run time.
    std::string script;
    const char* expected; // part of the error
};

std::vector<EscapeCase> EscapeCases() {
    // Written as a Lua string literal so that the compiled bytes can stand inside script text.
    const std::string bytecode = EscapedLiteral(CompiledChunk("return 1"));
    // The cases fall into removed names, restricted functions and exhausted budgets. The loops
    // inside pcall, xpcall handlers and __close check that a script cannot catch a budget stop and
    // carry on. The recursion adds 1 to the result so that it is not a tail call: each level keeps
    // its frame until memory runs out. Where load reports failure by returning nil and a message,
    // assert turns that into an error. The last text has 8 + 100000 bytes, over the limit of
    // 65536.
    return {
        {"io.open", "io.open('/etc/passwd')", "global 'io'"},
        {"os.execute", "os.execute('true')", "global 'os'"},
        {"os.exit", "os.exit(1)", "global 'os'"},
        {"require", "require('os')", "global 'require'"},
        {"package", "package.loadlib('libc.so.6', 'system')", "global 'package'"},
        {"debug.getinfo", "debug.getinfo(1)", "global 'debug'"},
        {"debug.sethook to lift the budget", "debug.sethook()", "global 'debug'"},
        {"string.dump", "string.dump(function() end)", "field 'dump'"},
        {"string.dump through a string's methods", "('').dump(function() end)", "field 'dump'"},
        {"load of a binary chunk", "assert(load(" + bytecode + "))()", "binary chunk"},
        {"load of a binary chunk in mode b", "assert(load(" + bytecode + ", 'x', 'b'))()",
         "binary chunk"},
        {"load with an environment of its own", "load('return 1', 'x', 't', {})",
         "environment cannot be chosen"},
        {"load from a reader function", "assert(load(function() return nil end))",
         "only text chunks"},
        {"dofile", "dofile('/etc/passwd')", "global 'dofile'"},
        {"loadfile", "loadfile('/etc/passwd')", "global 'loadfile'"},
        {"a __gc metatable", "setmetatable({}, {__gc = function() end})", "__gc"},
        {"a __gc metatable with a non-function value", "setmetatable({}, {__gc = true})", "__gc"},
        {"changing the string metatable", "getmetatable('').__index = {}", "index a boolean value"},
        {"replacing the string metatable", "setmetatable('', {})", "table expected"},
        {"stopping the collector", "collectgarbage('stop')", "not available"},
        {"an infinite loop", "while true do end", "instruction budget"},
        {"an infinite loop inside pcall",
         "while true do pcall(function() while true do end end) end", "instruction budget"},
        {"an infinite loop in an xpcall handler",
         "xpcall(function() while true do end end, function() while true do end end)",
         "instruction budget"},
        {"an infinite loop in an xpcall handler of an ordinary error",
         "xpcall(error, function() while true do end end)", "instruction budget"},
        {"an infinite loop in a __close handler",
         "do local x <close> = setmetatable({}, {__close = function() while true do end end}) "
         "end",
         "instruction budget"},
        {"infinite recursion", "local function f() return f() + 1 end f()", "memory limit"},
        {"a memory bomb through string.rep", "local s = string.rep('x', 1 << 30)", "memory limit"},
        {"a memory bomb through doubling a string", "local s = 'x' while true do s = s .. s end",
         "memory limit"},
        {"a memory bomb through table growth", "local t = {} while true do t[#t + 1] = {} end",
         "memory limit"},
        {"a memory bomb inside pcall", "while true do pcall(string.rep, 'x', 1 << 30) end",
         "memory limit"},
        {"table growth inside pcall",
         "pcall(function() local t = {} while true do t[#t + 1] = {} end end)", "memory limit"},
        {"table.move over a range no table can hold", "table.move({}, 1, 1 << 40, 2)",
         "a range of more than"},
        {"table.insert shifting up to a huge __len",
         "table.insert(setmetatable({}, {__len = function() return 1 << 40 end}), 1, 0)",
         "table.insert: tables with a __len metamethod"},
        {"table.remove shifting down from a huge __len",
         "table.remove(setmetatable({}, {__len = function() return 1 << 40 end}), 1)",
         "table.remove: tables with a __len metamethod"},
        {"load of a text over the size limit",
         "assert(load('return 1' .. string.rep(' ', 100000)))", "over the limit"},
    };
}

TEST(LuaSandbox, RefusesEveryWayOutAndStaysUsable) {
    for (const EscapeCase& c : EscapeCases()) {
        SCOPED_TRACE(c.name);
        // A new sandbox for each case, so that one script's leftovers cannot decide the next one.
        LuaSandbox sandbox(SmallBudgets());
        // Code after a refused attempt must not run either, even where the script caught it.
        const RunResult result = sandbox.Run(c.script + "\nEscaped = true", "escape");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
        // Runs in the same sandbox: the marker must be unset, and the string library must still
        // work after the attempts to change it.
        const RunResult after =
            sandbox.Run("assert(Escaped == nil) assert(string.rep('y', 3) == 'yyy')", "after");
        EXPECT_TRUE(after.ok) << after.error;
        // What a memory bomb allocated has to be released again: less than 2 of the 4 MiB may
        // remain in use.
        EXPECT_LT(sandbox.MemoryUsed(), SmallBudgets().memoryLimit / 2);
    }
}

TEST(LuaSandbox, RefusesBytecodeAsTheTextItRuns) {
    LuaSandbox sandbox(SmallBudgets());
    // Here the compiled bytes are the chunk itself, which checks Run's own loading and not the
    // load function offered to scripts.
    const RunResult result = sandbox.Run(CompiledChunk("Ran = true"), "bytecode");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("binary chunk"), std::string::npos) << result.error;
    // Confirms that the chunk was refused before any of it ran.
    EXPECT_TRUE(sandbox.Run("assert(Ran == nil)", "check"));
}

TEST(LuaSandbox, RefusesTextOverTheSizeLimit) {
    LuaSandbox sandbox(SmallBudgets());
    // Blanks alone are a valid, empty Lua program, so one byte over the limit is the only thing to
    // refuse.
    const RunResult result = sandbox.Run(std::string(64 * 1024 + 1, ' '), "big");
    EXPECT_FALSE(result.ok);
    // The message opens with the chunk name given to Run.
    EXPECT_EQ(result.error, "big: the text is 65537 bytes, over the limit of 65536");
}

TEST(LuaSandbox, GivesEachRunAFreshInstructionBudget) {
    SandboxSettings settings = SmallBudgets();
    settings.trustedInstructionLimit = 200'000;
    LuaSandbox sandbox(settings);
    // Each run alone stays within the budget; together they would not.
    for (int i = 0; i < 5; ++i) {
        const RunResult result = sandbox.Run("for i = 1, 30000 do end", "loop");
        EXPECT_TRUE(result.ok) << result.error;
    }
}

TEST(LuaSandbox, ReportsErrorsWithTheChunkNameAndATraceback) {
    LuaSandbox sandbox(SmallBudgets());
    // The error is raised on the first line of the chunk and called from the second, so the
    // reported position must be that of the raise.
    const RunResult result =
        sandbox.Run("local function inner() error('boom') end\ninner()", "dialogue");
    ASSERT_FALSE(result.ok);
    EXPECT_NE(result.error.find("dialogue:1: boom"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("stack traceback"), std::string::npos) << result.error;

    // Fails while compiling, so nothing runs, yet the chunk name and line are still given.
    const RunResult syntax = sandbox.Run("x = = 1", "dialogue");
    EXPECT_NE(syntax.error.find("dialogue:1:"), std::string::npos) << syntax.error;

    // Turning this error object into text would run its __tostring, which never returns. The
    // report has to name the type of the object without calling it.
    const RunResult object = sandbox.Run("error(setmetatable({}, {__tostring = function() "
                                         "while true do end end}))",
                                         "dialogue");
    EXPECT_NE(object.error.find("error object is a table value"), std::string::npos)
        << object.error;
}

TEST(LuaSandbox, SendsPrintedLinesToItsMessageSink) {
    LuaSandbox sandbox(SmallBudgets());
    std::vector<std::string> lines;
    sandbox.SetMessageSink([&](std::string line) { lines.push_back(std::move(line)); });
    ASSERT_TRUE(sandbox.Run("print('door', 2, nil)", "print"));
    // The arguments of one print make one line, joined by tabs, with nil written out.
    EXPECT_EQ(lines, std::vector<std::string>{"print: door\t2\tnil"});
}

TEST(LuaSandbox, RefusesARunStartedFromInsideAnotherRun) {
    LuaSandbox sandbox(SmallBudgets());
    // Declared before the sink that writes to it, and filled while the outer run is still in
    // progress.
    RunResult inner;
    // The sink is called from within print, so this asks for a second run while the first is on
    // the Lua stack.
    sandbox.SetMessageSink([&](std::string) { inner = sandbox.Run("Nested = true", "inner"); });
    // Refusing the inner run must not make the outer one fail.
    ASSERT_TRUE(sandbox.Run("print('x')", "outer"));
    EXPECT_FALSE(inner.ok);
    EXPECT_TRUE(sandbox.Run("assert(Nested == nil)", "check"));
}

TEST(LuaSandbox, ReportsAStateThatCannotBeSetUpWithinTheMemoryLimit) {
    SandboxSettings settings;
    // 2 KiB is too little even to create the Lua state.
    settings.memoryLimit = 2048;
    LuaSandbox sandbox(settings);
    // The constructor does not report the failure itself, so the owner has to ask IsOpen.
    EXPECT_FALSE(sandbox.IsOpen());
    EXPECT_FALSE(sandbox.OpenError().empty());
    const RunResult result = sandbox.Run("x = 1", "any");
    EXPECT_FALSE(result.ok);
    // A sandbox that never opened answers a run with the reason it did not open, so callers that
    // skip IsOpen still see it.
    EXPECT_EQ(result.error, sandbox.OpenError());
}

} // namespace
} // namespace gloam::talkwork

namespace gloam::talkwork {
namespace {

// One endless or oversized script and the budget that must end it.
struct CostlyText {
    const char* what;
    const char* text;
    // Compared with the result's stoppedBy, so being stopped by a different budget fails the case.
    Stop stoppedBy;
};

// Work that one Lua instruction hands to a library call, over and over. With the default
// budgets each text is stopped by a budget well within a second; which budget stopped it is
// the check. Long-string comparisons are the one kind of work no charge sees: the time budget
// stops them.
std::vector<CostlyText> CostlyTexts() {
    // Sizes decide which budget is hit. A string of 1 << 17 bytes or more is refused for its size,
    // while those of 60000 to 65000 bytes are allowed, so the loops over them run until another
    // budget ends them. In the Time cases the strings agree up to the last byte, where 'y' sorts
    // after 'x' or a zero byte: each comparison has to go through the whole string, and a < b
    // stays true, so the loop never ends by itself.
    return {
        {"comparing 16 MB strings",
         "local a = string.rep('x', 1 << 24) local b = a .. 'y' "
         "while a < b do end",
         Stop::StringSize},
        {"doubling a string", "local s = 'x' while true do s = s .. s end", Stop::StringSize},
        {"case changes of 16 MB", "local s = ('x'):rep(1 << 24) while true do s = s:upper() end",
         Stop::StringSize},
        {"a long literal",
         "local s = '"
         "\\z"
         "' .. [[]] .. string.rep('x', 1 << 17)",
         Stop::StringSize},
        {"case changes of the longest string",
         "local s = ('x'):rep(60000) while true do s = s:upper():lower() end", Stop::Instructions},
        {"concatenations of the longest string",
         "local s = ('x'):rep(30000) while true do local t = s .. s end", Stop::Instructions},
        {"string.rep with a separator", "while true do local s = ('ab'):rep(20000, ',') end",
         Stop::Instructions},
        {"string.format of long strings",
         "local s = ('x'):rep(30000) while true do local t = string.format('%s%s', s, s) end",
         Stop::Instructions},
        {"table.concat of many empty strings",
         "local t = {} for i = 1, 100000 do t[i] = '' end while true do table.concat(t) end",
         Stop::Instructions},
        {"table.sort of a long array",
         "local t = {} for i = 1, 100000 do t[i] = i end while true do table.sort(t) end",
         Stop::Instructions},
        {"table.unpack of a long range", "while true do table.unpack({}, 1, 900000) end",
         Stop::Instructions},
        {"string.byte of a long string",
         "local s = ('x'):rep(60000) while true do s:byte(1, -1) end", Stop::Instructions},
        {"tonumber of a long string", "local s = (' '):rep(60000) while true do tonumber(s) end",
         Stop::Instructions},
        {"utf8.len of a long string", "local s = ('x'):rep(60000) while true do utf8.len(s) end",
         Stop::Instructions},
        {"load of a long text", "local s = (' '):rep(60000) while true do load(s) end",
         Stop::Instructions},
        {"table.insert into a long array",
         "local t = {} for i = 1, 100000 do t[i] = i end while true do table.insert(t, 1, 0) "
         "table.remove(t, 1) end",
         Stop::Instructions},
        {"comparing the longest strings, differing at the end",
         "local a = ('x'):rep(65000) local b = a:sub(1, -2) .. 'y' while a < b do end", Stop::Time},
        {"comparing the longest strings of zero bytes",
         "local a = ('\\0'):rep(65000) local b = a:sub(1, -2) .. 'y' while a < b do end",
         Stop::Time},
    };
}

TEST(LuaSandbox, StopsTextFromOutsideTheGameThatWorksInsideLibraryCalls) {
    for (const CostlyText& c : CostlyTexts()) {
        SCOPED_TRACE(c.what);
        // Work the charges see must be stopped by them, not by the clock of a busy machine.
        SandboxSettings settings;
        // The Time cases keep the default time limit, since there the clock is what has to end the
        // run.
        if (c.stoppedBy != Stop::Time) settings.secondsLimit = 60;
        LuaSandbox sandbox(settings);
        // RunData is the way in for text from outside the game; the test below sends long strings
        // through Run, which allows them.
        const RunResult result = sandbox.RunData(c.text, "costly");
        EXPECT_FALSE(result.ok);
        // Cast to int so that a failure prints numbers that can be compared.
        EXPECT_EQ(static_cast<int>(result.stoppedBy), static_cast<int>(c.stoppedBy))
            << result.error;
        // Being stopped must not wear the sandbox out: the next text has to run normally.
        EXPECT_TRUE(sandbox.RunData("local s = ('y'):rep(3) assert(s == 'yyy')", "after"));
    }
}

TEST(LuaSandbox, TrustedScriptsMayBuildLongStringsWithinTheirOwnBudget) {
    LuaSandbox sandbox;
    // The string of 1 << 20 bytes and its double, 2 << 20, are both larger than the 1 << 17 bytes
    // that RunData refuses in the cases above.
    const RunResult result = sandbox.Run(
        "local s = ('x'):rep(1 << 20) assert(#(s .. s) == 2 << 20 and s:upper():sub(1, 1) == 'X')",
        "long");
    EXPECT_TRUE(result.ok) << result.error;
    const RunResult loop = sandbox.Run("while true do end", "endless");
    // Which of the two budgets runs out first depends on the speed of the machine, so either is
    // accepted.
    EXPECT_TRUE(loop.stoppedBy == Stop::Instructions || loop.stoppedBy == Stop::Time) << loop.error;
}

TEST(LuaSandbox, BoundsWhatOneRunPrints) {
    SandboxSettings settings = SmallBudgets();
    // The most of a single line's text that is passed on; the rest is replaced by a note.
    settings.printLineLimit = 100;
    // The most text one run may print, counted after lines are cut: ten lines of 100 bytes use it
    // up.
    settings.printRunLimit = 1000;
    // Both ways of running a text share the same print limits.
    for (const bool data : {true, false}) {
        SCOPED_TRACE(data ? "data" : "trusted");
        LuaSandbox sandbox(settings);
        std::vector<std::string> lines;
        sandbox.SetMessageSink([&](std::string line) { lines.push_back(std::move(line)); });
        // A thousand lines of just over 50000 bytes each, about 50 MB if nothing were dropped.
        const char* flood = "local s = ('x'):rep(50000) for i = 1, 1000 do print(s, i) end";
        const RunResult result =
            data ? sandbox.RunData(flood, "flood") : sandbox.Run(flood, "flood");
        // Printing too much is not an error: the surplus is dropped and the script runs to its
        // end.
        ASSERT_TRUE(result.ok) << result.error;
        std::size_t bytes = 0;
        for (const std::string& line : lines)
            bytes += line.size();
        // Ten cut lines with their notes and one closing line come to about 1500 bytes, so the
        // notes themselves cannot flood the sink.
        EXPECT_LT(bytes, 3000u);
        // The first and last lines are checked separately below and must not be the same one.
        ASSERT_GE(lines.size(), 2u);
        // The first line is 50000 letters, a tab and the digit 1, which makes 50002 bytes; 100 are
        // kept and 49902 dropped.
        EXPECT_EQ(lines.front(),
                  "print: " + std::string(100, 'x') + " ... (49902 more bytes dropped)");
        EXPECT_EQ(lines.back(), "print: 990 more lines (49503872 bytes) dropped: one run "
                                "prints at most 1000 bytes");
        // The next run prints again.
        lines.clear();
        // The print allowance belongs to one run, so an exhausted one does not carry over.
        ASSERT_TRUE(sandbox.Run("print('again')", "next"));
        EXPECT_EQ(lines, std::vector<std::string>{"print: again"});
    }
}

} // namespace
} // namespace gloam::talkwork

namespace gloam::talkwork {
namespace {

// The results of `expression` (or its error) as text: "number:1,string:x".
const char* const kSerialize = R"lua(
local function serialize(ok, ...)
  if not ok then return "error:" .. tostring((...)) end
  local t = table.pack(...)
  local out = {}
  for i = 1, t.n do out[i] = type(t[i]) .. ":" .. tostring(t[i]) end
  return table.concat(out, ",")
end
)lua";

// Evaluates the expression in a plain Lua state with the standard libraries, to serve as the
// reference answer for SandboxResult.
std::string StockResult(const std::string& expression) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The inner pcall turns a pattern error into an "error:..." text, so error messages are
    // compared just like results.
    const std::string chunk = std::string(kSerialize) +
                              "return serialize(pcall(function() return " + expression + " end))";
    // The "=" makes Lua use the name as it stands. Both chunks are thus called "pattern" and have
    // the expression on the same line, so positions inside error messages agree.
    const bool ran = luaL_loadbuffer(L, chunk.data(), chunk.size(), "=pattern") == LUA_OK &&
                     lua_pcall(L, 0, 1, 0) == LUA_OK;
    // Copied into a std::string before lua_close, because the characters belong to the state that
    // is about to be closed.
    std::string out = ran ? lua_tostring(L, -1) : "chunk failed";
    lua_close(L);
    return out;
}

// Evaluates the same expression inside the sandbox. It takes two steps, since Run reports only
// success or an error: the script stores its answer in the global Out, and Call then reads it.
std::string SandboxResult(LuaSandbox& sandbox, const std::string& expression) {
    const std::string chunk = std::string(kSerialize) + "Out = serialize(pcall(function() return " +
                              expression + " end))";
    // Returning here also keeps a value of Out left by an earlier expression from being taken for
    // this one's answer.
    if (RunResult ran = sandbox.Run(chunk, "pattern"); !ran) return "run failed: " + ran.error;
    std::string out;
    // The lambda captures nothing, because Lua needs a plain function pointer; the address of out
    // is passed along and arrives as argument 1.
    sandbox.Call(
        [](lua_State* L) {
            // Scripts' globals live in their own environment table, so it has to be on top of the
            // stack for the field lookup that follows.
            LuaSandbox::PushEnvironment(L);
            lua_getfield(L, -1, "Out");
            *static_cast<std::string*>(lua_touserdata(L, 1)) = lua_tostring(L, -1);
            return 0;
        },
        &out);
    return out;
}

// The counted matcher must answer exactly what Lua's own does.
TEST(LuaSandbox, PatternFunctionsAnswerAsLuasOwn) {
    // Ordinary matches come first, then gsub with its kinds of replacement, then gmatch, then
    // malformed patterns and bad arguments, whose messages must match as well. As an example,
    // finding "l+" in "hello" gives "number:3,number:4". The pattern with 33 captures goes one
    // over Lua's limit of 32. The strings use the delimiter x because many of them contain a quote
    // next to a bracket.
    const std::vector<std::string> expressions = {
        R"x(string.find("hello world", "o w"))x",
        R"x(string.find("hello world", "o", 6))x",
        R"x(string.find("hello", "l+"))x",
        R"x(string.find("hello", ""))x",
        R"x(string.find("hello", "", 10))x",
        R"x(string.find("a.b", ".", 1, true))x",
        R"x(string.find("abc", "b", -1))x",
        R"x(string.find("abc", "c", -10))x",
        R"x(("a+b"):find("+", 1, true))x",
        R"x(string.match("key = value", "(%w+)%s*=%s*(%w+)"))x",
        R"x(string.match("  trim  ", "^%s*(.-)%s*$"))x",
        R"x(string.match("2024-01-02", "(%d+)-(%d+)-(%d+)"))x",
        R"x(string.match("THE (quick) fox", "%((%a+)%)"))x",
        R"x(string.match("f(a(b)c)d", "%b()"))x",
        R"x(string.match("THE quick", "%f[%a]%a+", 4))x",
        R"x(string.match("hello", "()ll()"))x",
        R"x(string.match("abcabc", "(abc)%1"))x",
        R"x(string.match("a-b", "[a%-z]+"))x",
        R"x(string.match("]", "[]]"))x",
        R"x(string.match("x9_", "[^%d]+"))x",
        R"x(string.match("aaab", "a-b"))x",
        R"x(string.match("abc", "^(a?)b"))x",
        R"x(string.match("hello", ".-$"))x",
        R"x(string.match("A\0B", "%z"))x",
        R"x(string.match("\0\1", "[%c]+"))x",
        R"x(string.gsub("hello world", "o", "0"))x",
        R"x(string.gsub("hello world", "(%w+)", "<%1>"))x",
        R"x(string.gsub("hello", "", "-"))x",
        R"x(string.gsub("abc", "%w", "%0%0"))x",
        R"x(string.gsub("abc", "%w", {a = 1, b = true}))x",
        R"x(string.gsub("abc", "%w", function(c) return c:upper() .. "." end))x",
        R"x(string.gsub("abc", "b", "%%"))x",
        R"x(string.gsub("hello world", "o", "0", 1))x",
        R"x(string.gsub("abc", "^a", "x"))x",
        R"x(string.gsub("abc", "x*", "-"))x",
        R"x(string.gsub("abc", "()", "%1"))x",
        R"x((function() local t = {} for k, v in string.gmatch("a=1, b=2", "(%w+)=(%w+)") do t[#t+1] = k .. v end return table.concat(t, ";") end)())x",
        R"x((function() local t = {} for w in string.gmatch("one two  three", "%a*") do t[#t+1] = "[" .. w .. "]" end return table.concat(t) end)())x",
        R"x((function() local t = {} for w in ("abc"):gmatch(".", 2) do t[#t+1] = w end return table.concat(t) end)())x",
        R"x(string.find("a", "%"))x",
        R"x(string.find("a", "[a"))x",
        R"x(string.find("a", "(a"))x",
        R"x(string.find("a", "a)"))x",
        R"x(string.match("a", "%1"))x",
        R"x(string.gsub("a", "a", "%2"))x",
        R"x(string.gsub("a", "a", "%x"))x",
        R"x(string.gsub("a", "a", {a = {}}))x",
        R"x(string.gsub("a", "a", true))x",
        R"x(string.find("a", "%f"))x",
        R"x(string.find("a", "%b"))x",
        R"x(string.match(("a"):rep(300), ("(a)"):rep(33)))x",
        R"x(string.find(nil, "a"))x",
    };
    // One sandbox serves all the expressions, so a pattern error must not disturb the ones after
    // it.
    LuaSandbox sandbox;
    for (const std::string& expression : expressions) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(SandboxResult(sandbox, expression), StockResult(expression));
    }
}

// A pattern that backtracks for ever inside one call is stopped by the work budget.
TEST(LuaSandbox, StopsPatternBombsOfTrustedScripts) {
    // The first three can never match, as the subject has no 'b', but the matcher would try every
    // way of sharing 40 letters among 12 repeats before giving up. The fourth matches only when
    // all forty optional letters take nothing, which a greedy matcher tries last. The fifth does
    // not backtrack: it is a plain search in which each start may compare up to 65536 bytes before
    // the final 'b' fails.
    for (const char* bomb : {
             "string.find(('a'):rep(40), ('a*'):rep(12) .. 'b')",
             "('a'):rep(40):match(('a-'):rep(12) .. 'b')",
             "for w in ('a'):rep(40):gmatch(('a*'):rep(12) .. 'b') do end",
             "('a'):rep(40):gsub(('a?'):rep(40) .. ('a'):rep(40), '')",
             "string.find(('a'):rep(1 << 20), ('a'):rep(1 << 16) .. 'b', 1, true)",
         }) {
        SCOPED_TRACE(bomb);
        LuaSandbox sandbox(SmallBudgets());
        // The pcall would swallow an ordinary error; the stop has to get through it and still be
        // reported by the run.
        const RunResult result =
            sandbox.Run(std::string("pcall(function() ") + bomb + " end)", "bomb");
        EXPECT_EQ(static_cast<int>(result.stoppedBy), static_cast<int>(Stop::Instructions))
            << result.error;
        // Uses a pattern function again, so the matcher itself must be fit for use after being cut
        // off midway.
        EXPECT_TRUE(sandbox.Run("assert(('door'):find('o') == 2)", "after"));
    }
}

} // namespace
} // namespace gloam::talkwork
