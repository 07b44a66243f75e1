// Reads a save text in the form the store writes (a header line, then the saved tables as
// table constructors of plain keys and values) straight into a Lua state, without running
// any of it: no code of the text is compiled or called, so nothing it holds can spend time
// out of a budget's reach. Texts in any other form are left to the sandbox.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct lua_State;

namespace gloam::talkwork {

// The first line of every save text the store writes.
inline constexpr std::string_view kSaveTextHeader = "-- Talkwork save text 1\n";

// Number keys a table of a save text may hold outside its list part (1, 2, 3, ...). Past
// this, keys chosen to share hash slots would make building the table quadratic.
inline constexpr std::size_t kMaxHashedNumberKeys = 4096;

struct SaveTextRead {
    const char* text;
    std::size_t size;
    double deadline;          // on LuaSandbox::Now's clock
    std::uint64_t maxEntries; // entries (table entries and record fields) the text may hold
    // Out: false when the text is not in the writer's form; the state is then untouched.
    bool ownForm = true;
};

// Protected function for LuaSandbox::Call, its context a SaveTextRead. Reads every table the
// text lists; only once all are read does it set them in the trusted environment (with Item
// the same table as Quest). Raises an error for a text in the writer's form that breaks a
// limit (entries, number keys, the deadline, memory): the state is then untouched too.
int ReadSaveText(lua_State* L);

// The writer's form starts with its header; an empty text (or one of only blanks) is read as
// a text that lists no table.
bool InWriterForm(std::string_view text);

} // namespace gloam::talkwork
