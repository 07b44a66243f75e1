// Helpers shared by the Talkwork tests: real Lua bytecode, literals, a sample database and a
// log recorder.
#pragma once

#include "kits/talkwork/DialogueDatabase.h"
#include "kits/talkwork/VariableStore.h"

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace gloam::talkwork::testing {

// Bytecode as the stock compiler writes it, from an ordinary (unsandboxed) state.
inline std::string CompiledChunk(const char* source) {
    lua_State* L = luaL_newstate();
    std::string bytes;
    if (luaL_loadstring(L, source) == LUA_OK) {
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t size, void* ud) {
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
                return 0;
            },
            &bytes, 0);
    }
    lua_close(L);
    return bytes;
}

// A Lua string literal with every byte escaped.
inline std::string EscapedLiteral(const std::string& bytes) {
    std::string literal = "\"";
    for (unsigned char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(c));
        literal += escape;
    }
    return literal + "\"";
}

// Collects what a store or sandbox logs.
struct LogRecord {
    std::vector<std::string> lines;

    auto Sink() {
        return [this](std::string line) { lines.push_back(std::move(line)); };
    }
    bool Contains(const std::string& part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::string All() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
};

inline DialogueDatabase ParsedDatabase(const std::string& json, const char* file = "test.json") {
    DatabaseLoadResult loaded = ParseDialogueDatabase(json, file);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.ErrorText().c_str());
        return {};
    }
    return std::move(*loaded.database);
}

// The game's main database as the tests know it.
// Budgets small enough that the hostile texts of the tests stop quickly.
inline VariableStoreSettings TestSettings() {
    VariableStoreSettings settings;
    settings.sandbox.memoryLimit = 8u * 1024 * 1024;
    settings.sandbox.instructionLimit = 5'000'000;
    settings.sandbox.trustedInstructionLimit = 5'000'000;
    settings.sandbox.maxTextSize = 256u * 1024;
    return settings;
}

inline DialogueDatabase MainDatabase() {
    return ParsedDatabase(R"({
      "name": "main",
      "actors": [
        {"name": "Player", "fields": {"Health": 100, "Kind": "human"}},
        {"name": "Guard", "fields": {"Health": 80}},
        {"name": "Ghost"}
      ],
      "quests": [
        {"name": "Find the key", "fields": {"Description": "The cellar key is lost."}},
        {"name": "Open the door", "state": "active"}
      ],
      "variables": [
        {"name": "Alert", "value": false},
        {"name": "Visits", "value": 0},
        {"name": "Mood", "value": "calm"},
        {"name": "Ratio", "value": 0.5}
      ],
      "conversations": [{"id": 1, "title": "Guard at the gate"}]
    })");
}

} // namespace gloam::talkwork::testing
