// The sandbox: what scripts may do, every way out that is shut, and the budgets.
#include "kits/talkwork/LuaSandbox.h"
#include "kits/talkwork/TalkworkTestSupport.h"

#include <gtest/gtest.h>

namespace gloam::talkwork {
namespace {

using testing::CompiledChunk;
using testing::EscapedLiteral;

SandboxSettings SmallBudgets() {
    SandboxSettings settings;
    settings.memoryLimit = 4u * 1024 * 1024;
    settings.instructionLimit = 5'000'000;
    settings.maxTextSize = 64u * 1024;
    return settings;
}

TEST(LuaSandbox, RunsOrdinaryScriptsWithTheWhitelistedLibraries) {
    LuaSandbox sandbox(SmallBudgets());
    ASSERT_TRUE(sandbox.IsOpen()) << sandbox.OpenError();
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
    EXPECT_TRUE(sandbox.Run("Counter = Counter + 1 assert(Counter == 42)", "second"));
}

struct EscapeCase {
    const char* name;
    std::string script;
    const char* expected; // part of the error
};

std::vector<EscapeCase> EscapeCases() {
    const std::string bytecode = EscapedLiteral(CompiledChunk("return 1"));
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
        LuaSandbox sandbox(SmallBudgets());
        // Code after a refused attempt must not run either, even where the script caught it.
        const RunResult result = sandbox.Run(c.script + "\nEscaped = true", "escape");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
        const RunResult after =
            sandbox.Run("assert(Escaped == nil) assert(string.rep('y', 3) == 'yyy')", "after");
        EXPECT_TRUE(after.ok) << after.error;
        EXPECT_LT(sandbox.MemoryUsed(), SmallBudgets().memoryLimit / 2);
    }
}

TEST(LuaSandbox, RefusesBytecodeAsTheTextItRuns) {
    LuaSandbox sandbox(SmallBudgets());
    const RunResult result = sandbox.Run(CompiledChunk("Ran = true"), "bytecode");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("binary chunk"), std::string::npos) << result.error;
    EXPECT_TRUE(sandbox.Run("assert(Ran == nil)", "check"));
}

TEST(LuaSandbox, RefusesTextOverTheSizeLimit) {
    LuaSandbox sandbox(SmallBudgets());
    const RunResult result = sandbox.Run(std::string(64 * 1024 + 1, ' '), "big");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "big: the text is 65537 bytes, over the limit of 65536");
}

TEST(LuaSandbox, GivesEachRunAFreshInstructionBudget) {
    SandboxSettings settings = SmallBudgets();
    settings.instructionLimit = 200'000;
    LuaSandbox sandbox(settings);
    // Each run alone stays within the budget; together they would not.
    for (int i = 0; i < 5; ++i) {
        const RunResult result = sandbox.Run("for i = 1, 30000 do end", "loop");
        EXPECT_TRUE(result.ok) << result.error;
    }
}

TEST(LuaSandbox, ReportsErrorsWithTheChunkNameAndATraceback) {
    LuaSandbox sandbox(SmallBudgets());
    const RunResult result =
        sandbox.Run("local function inner() error('boom') end\ninner()", "dialogue");
    ASSERT_FALSE(result.ok);
    EXPECT_NE(result.error.find("dialogue:1: boom"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("stack traceback"), std::string::npos) << result.error;

    const RunResult syntax = sandbox.Run("x = = 1", "dialogue");
    EXPECT_NE(syntax.error.find("dialogue:1:"), std::string::npos) << syntax.error;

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
    EXPECT_EQ(lines, std::vector<std::string>{"print: door\t2\tnil"});
}

TEST(LuaSandbox, RefusesARunStartedFromInsideAnotherRun) {
    LuaSandbox sandbox(SmallBudgets());
    RunResult inner;
    sandbox.SetMessageSink([&](std::string) { inner = sandbox.Run("Nested = true", "inner"); });
    ASSERT_TRUE(sandbox.Run("print('x')", "outer"));
    EXPECT_FALSE(inner.ok);
    EXPECT_TRUE(sandbox.Run("assert(Nested == nil)", "check"));
}

TEST(LuaSandbox, ReportsAStateThatCannotBeSetUpWithinTheMemoryLimit) {
    SandboxSettings settings;
    settings.memoryLimit = 2048;
    LuaSandbox sandbox(settings);
    EXPECT_FALSE(sandbox.IsOpen());
    EXPECT_FALSE(sandbox.OpenError().empty());
    const RunResult result = sandbox.Run("x = 1", "any");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, sandbox.OpenError());
}

} // namespace
} // namespace gloam::talkwork
