// Lua's pattern functions (string.find, match, gmatch, gsub) with every matching step charged
// to the running sandbox's work budget. The stock matcher backtracks inside one C call, where
// no instruction count reaches, so a crafted pattern could run for ever; this one behaves the
// same way (same patterns, results and error messages) but stops when the budget is spent.
#pragma once

#include <lua.hpp>

namespace gloam::talkwork {

// Runs the pattern function `name` ("find", "match", "gmatch" or "gsub") on the arguments
// of the C call in progress and returns its number of results, as a lua_CFunction does.
int CountedPattern(lua_State* L, const char* name);

} // namespace gloam::talkwork
