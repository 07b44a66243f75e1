// The sandboxed Lua state behind Talkwork's variable store.
#include "kits/talkwork/LuaSandbox.h"

#include "kits/talkwork/LuaPatterns.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace gloam::talkwork {
namespace {

// Registry slot of the trusted environment table (the address is the key).
const char kEnvironmentKey = 0;

// Instructions between two looks at the budgets. Text from outside the game is looked at
// more often: one of its instructions may compare two strings of the longest length.
constexpr int kTrustedHookStep = 1000;
constexpr int kDataHookStep = 250;
// Bytes allocated (or scanned by a library call) that cost one instruction of the budget.
constexpr std::size_t kBytesPerUnit = 8;
// Room a string object takes beyond its bytes, well above what any build of Lua 5.4 uses.
constexpr std::size_t kStringOverhead = 64;
// The most of one print call that is kept, whatever the settings say.
constexpr std::size_t kPrintBuffer = 4096;

struct RunContext {
    const char* text;
    std::size_t size;
    const char* chunkName;
    bool data;
};

// Calls between two looks at the clock: every call is charged, but the clock costs more.
constexpr std::uint32_t kCallsPerClockLook = 64;

// --- Lua 5.4's hash part, read to refuse growth into colliding slots. A table's hash part is
// a vector of nodes: the value (8 bytes), its type tag, the key's type tag, the chain link
// (an int) and the key (8 bytes). Integer keys go to slot key % ((slots - 1) | 1), floats
// by their exponent and mantissa; keys chosen to share one slot make the one insert that
// grows the table walk a chain for every key it moves: quadratic work inside one
// instruction, which no budget can stop. The layout is checked on a table of known keys
// before it is trusted; where it differs, every growth past kCheckedNumberKeys slots is
// refused instead.
constexpr std::size_t kNodeSize = 24;
constexpr std::size_t kValueTagOffset = 8, kKeyTagOffset = 9, kKeyOffset = 16;
constexpr unsigned char kIntegerTag = 0x03, kFloatTag = 0x13;
// Hash parts at least this large are kept track of (half the size that is looked at).
constexpr std::size_t kTrackedSlots = 2048;
// Number keys a table may hold in its hash part before its growth is looked at.
constexpr std::size_t kCheckedNumberKeys = 4096;
// Steps the moves may take, on average per key, before a growth counts as colliding. Keys
// spread as Lua's own hashing spreads ordinary keys take one or two.
constexpr std::size_t kStepsPerKey = 32;

enum class NodeLayout { Unprobed, Known, Unknown };
NodeLayout nodeLayout = NodeLayout::Unprobed;
std::once_flag nodeLayoutProbe;

bool IsNodeVector(std::size_t bytes, std::size_t& slots) {
    if (bytes % kNodeSize != 0) return false;
    slots = bytes / kNodeSize;
    return slots >= kTrackedSlots && (slots & (slots - 1)) == 0;
}

unsigned FloatHash(double n) {
    int exponent = 0;
    n = std::frexp(n, &exponent) * -static_cast<double>(INT_MIN);
    if (!(n >= static_cast<double>(LLONG_MIN) && n < -static_cast<double>(LLONG_MIN))) return 0;
    const unsigned u =
        static_cast<unsigned>(exponent) + static_cast<unsigned>(static_cast<long long>(n));
    return u <= static_cast<unsigned>(INT_MAX) ? u : ~u;
}

// The slot Lua gives a number key (read from a node) in a hash part of `slots` slots.
std::uint64_t MainSlot(const unsigned char* node, std::size_t slots) {
    const std::uint64_t divisor = (static_cast<std::uint64_t>(slots) - 1) | 1;
    if (node[kKeyTagOffset] == kIntegerTag) {
        std::int64_t key = 0;
        std::memcpy(&key, node + kKeyOffset, sizeof key);
        return static_cast<std::uint64_t>(key) % divisor;
    }
    double key = 0;
    std::memcpy(&key, node + kKeyOffset, sizeof key);
    return static_cast<std::uint64_t>(FloatHash(key) % divisor);
}

double Now() noexcept {
    timespec ts{};
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Message handler of every host entry point: the message with a traceback. Error objects that
// are not strings are named by type; calling their __tostring would run script code here.
int MessageHandler(lua_State* L) {
    const char* message =
        lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER
            ? lua_tostring(L, 1)
            : lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    luaL_traceback(L, L, message, 1);
    return 1;
}

int FullCollect(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT);
    return 0;
}

// Reached only if a Lua error escapes every protected call, which the entry points prevent.
int Panic(lua_State* L) {
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
    std::fprintf(stderr, "Talkwork: unprotected Lua error: %s\n", message);
    return 0;
}

// Gives an environment its own copy of a library table, so that scripts changing it leave
// the original (which the string metatable indexes) alone.
void CopyLibrary(lua_State* L, int library, int environment, const char* name) {
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, library) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_setfield(L, environment, name);
}

// Library functions whose loops run in C, out of the instruction count's reach, with a count
// that no size of their input bounds. Each wraps the original (upvalue 1).

// string.rep of an empty text and separator loops n times to make "".
int GuardedRep(lua_State* L) {
    std::size_t length = 0, separator = 0;
    luaL_checklstring(L, 1, &length);
    const lua_Integer n = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separator);
    if (n <= 0 || length + separator == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// table.move walks its whole range, also over absent elements; upvalue 2 is the longest
// range accepted.
int GuardedMove(lua_State* L) {
    const lua_Integer from = luaL_checkinteger(L, 2);
    const lua_Integer to = luaL_checkinteger(L, 3);
    const lua_Integer longest = lua_tointeger(L, lua_upvalueindex(2));
    if (to >= from) {
        const lua_Unsigned count =
            static_cast<lua_Unsigned>(to) - static_cast<lua_Unsigned>(from) + 1u;
        if (count == 0 || count > static_cast<lua_Unsigned>(longest))
            return luaL_error(L, "table.move: a range of more than %I elements is not accepted",
                              longest);
        LuaSandbox::Charge(L, count);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// table.insert and table.remove shift every element up to the length, which a __len
// metamethod can make as large as it likes (and different on every call).
int GuardedShift(lua_State* L) {
    if (luaL_getmetafield(L, 1, "__len") != LUA_TNIL)
        return luaL_error(L, "%s: tables with a __len metamethod are not accepted",
                          lua_tostring(L, lua_upvalueindex(2)));
    if (lua_type(L, 1) == LUA_TTABLE) LuaSandbox::Charge(L, lua_rawlen(L, 1));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// What a charged library call costs, worked out from its arguments before it runs.
enum class Cost : int {
    ScanOfText,    // reads its first argument once: tonumber, utf8.len
    ValuesOfText,  // a value for each byte of a range of its text: string.byte, utf8.codepoint
    ValuesOfTable, // a value for each element of a range: table.concat, table.unpack
    SortOfTable,   // n log n comparisons: table.sort
};

// A whole number as the library reads it: an integer, a float with a whole value or a text
// of one.
lua_Integer IntegerOr(lua_State* L, int index, lua_Integer otherwise) {
    if (lua_isnoneornil(L, index)) return otherwise;
    int isNumber = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isNumber);
    return isNumber ? value : otherwise;
}

// The length the library walks: the table's __len where it has one (its call is charged like
// any other), else its border.
std::uint64_t WalkedLength(lua_State* L, int index) {
    if (luaL_getmetafield(L, index, "__len") == LUA_TNIL) return lua_rawlen(L, index);
    lua_pop(L, 1);
    lua_len(L, index);
    int isNumber = 0;
    const lua_Integer length = lua_tointegerx(L, -1, &isNumber);
    lua_pop(L, 1);
    return isNumber && length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

// The number of positions from i to j, both counted from the end when negative.
std::uint64_t RangeCount(lua_Integer i, lua_Integer j, std::uint64_t length) {
    const auto position = [length](lua_Integer p) -> long double {
        return p < 0 ? static_cast<long double>(length) + static_cast<long double>(p) + 1
                     : static_cast<long double>(p);
    };
    const long double count = position(j) - position(i) + 1;
    if (count <= 0) return 0;
    if (count > 1e18L) return static_cast<std::uint64_t>(1e18);
    return static_cast<std::uint64_t>(count);
}

std::uint64_t CostOf(lua_State* L, Cost cost) {
    switch (cost) {
    case Cost::ScanOfText:
        return lua_type(L, 1) == LUA_TSTRING ? lua_rawlen(L, 1) / kBytesPerUnit : 0;
    case Cost::ValuesOfText: {
        if (lua_type(L, 1) != LUA_TSTRING) return 0;
        const lua_Integer i = IntegerOr(L, 2, 1);
        return std::min<std::uint64_t>(RangeCount(i, IntegerOr(L, 3, i), lua_rawlen(L, 1)),
                                       lua_rawlen(L, 1));
    }
    case Cost::ValuesOfTable: {
        if (lua_type(L, 1) != LUA_TTABLE) return 0;
        // table.concat(t, sep, i, j) and table.unpack(t, i, j): from i to j, both counted
        // from the start whatever their sign.
        const int first = lua_gettop(L) >= 3 && lua_type(L, 2) == LUA_TSTRING ? 3 : 2;
        const lua_Integer i = IntegerOr(L, first, 1);
        const lua_Integer j = lua_isnoneornil(L, first + 1)
                                  ? static_cast<lua_Integer>(WalkedLength(L, 1))
                                  : IntegerOr(L, first + 1, 0);
        if (j < i) return 0;
        return static_cast<std::uint64_t>(j) - static_cast<std::uint64_t>(i) + 1u;
    }
    case Cost::SortOfTable: {
        if (lua_type(L, 1) != LUA_TTABLE) return 0;
        std::uint64_t n = WalkedLength(L, 1), log = 1;
        while ((n >> log) != 0)
            ++log;
        return n > (std::uint64_t{1} << 56) ? n : n * log;
    }
    }
    return 0;
}

// Upvalue 1: the library's function; upvalue 2: its Cost.
int Charged(lua_State* L) {
    LuaSandbox::Charge(L, CostOf(L, static_cast<Cost>(lua_tointeger(L, lua_upvalueindex(2)))));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Replaces library[name] with `guard` closed over the original and the `extra` values the
// caller pushed before.
void Guard(lua_State* L, int library, const char* name, lua_CFunction guard, int extra = 0) {
    lua_getfield(L, library, name);
    lua_insert(L, -1 - extra);
    lua_pushcclosure(L, guard, 1 + extra);
    lua_setfield(L, library, name);
}

void ChargeFor(lua_State* L, int library, const char* name, Cost cost) {
    lua_pushinteger(L, static_cast<lua_Integer>(cost));
    Guard(L, library, name, Charged, 1);
}

} // namespace

LuaSandbox::LuaSandbox(SandboxSettings sandboxSettings) : settings(sandboxSettings) {
    state = lua_newstate(Allocate, this);
    if (state == nullptr) {
        openError = "the Lua state could not be created within the memory limit of " +
                    std::to_string(settings.memoryLimit) + " bytes";
        return;
    }
    lua_atpanic(state, Panic);
    lua_setwarnf(state, Warn, this);
    RunResult setup = Call(Setup, nullptr);
    if (!setup) {
        openError = "the Lua state could not be set up: " + setup.error;
        lua_close(state);
        state = nullptr;
        return;
    }
    std::call_once(nodeLayoutProbe, [this] {
        nodeLayout = Call(ProbeNodeLayout, nullptr) ? NodeLayout::Known : NodeLayout::Unknown;
    });
}

double LuaSandbox::Now() noexcept {
    return talkwork::Now();
}

// Fills a hash part of 4096 slots with keys that each have a slot of their own and reads
// them back where the layout above says they are; an error when one is not there.
int LuaSandbox::ProbeNodeLayout(lua_State* L) {
    constexpr lua_Integer kSlots = 4096, kFirstKey = 1'000'000;
    lua_createtable(L, 0, static_cast<int>(kSlots));
    const void* vector = nullptr;
    for (const auto& [block, slots] : Of(L).nodeVectors)
        if (slots == static_cast<std::size_t>(kSlots)) vector = block;
    if (vector == nullptr) return luaL_error(L, "no hash part of %I slots", kSlots);
    for (lua_Integer j = 0; j < kSlots - 1; ++j) {
        lua_pushinteger(L, j);
        lua_rawseti(L, -2, kFirstKey + j);
    }
    const auto* nodes = static_cast<const unsigned char*>(vector);
    for (lua_Integer j = 0; j < kSlots - 1; ++j) {
        const unsigned char* node =
            nodes + static_cast<std::size_t>((kFirstKey + j) % (kSlots - 1)) * kNodeSize;
        std::int64_t key = 0, value = 0;
        std::memcpy(&key, node + kKeyOffset, sizeof key);
        std::memcpy(&value, node, sizeof value);
        if (node[kKeyTagOffset] != kIntegerTag || node[kValueTagOffset] != kIntegerTag ||
            key != kFirstKey + j || value != j)
            return luaL_error(L, "key %I is not where it was looked for", kFirstKey + j);
    }
    return 0;
}

void LuaSandbox::NoteBlock(void* old, void* block, std::size_t osize, std::size_t nsize) noexcept {
    constexpr std::size_t kTrackedBytes = kTrackedSlots * kNodeSize;
    if (nsize < kTrackedBytes && (old == nullptr || osize < kTrackedBytes)) return;
    if (old != nullptr && osize >= kTrackedSlots * kNodeSize) {
        for (auto it = nodeVectors.begin(); it != nodeVectors.end(); ++it) {
            if (it->first == old) {
                nodeVectors.erase(it);
                break;
            }
        }
    }
    std::size_t slots = 0;
    // A hash part is a new block of its own (tag 0), never one grown in place.
    if (old == nullptr && osize == 0 && block != nullptr && IsNodeVector(nsize, slots)) {
        try {
            nodeVectors.emplace_back(block, slots);
        } catch (...) {
        }
    }
}

// Whether a hash part of `slots` slots would be filled by colliding keys: some tracked hash
// part holds more than kCheckedNumberKeys number keys whose moves into the new one would
// take more than kStepsPerKey chain steps a key.
bool LuaSandbox::GrowthCollides(std::size_t slots) const noexcept {
    if (slots <= kCheckedNumberKeys) return false;
    if (nodeLayout != NodeLayout::Known) return nodeLayout == NodeLayout::Unknown;
    try {
        std::vector<std::uint64_t> mainSlots;
        for (const auto& [block, oldSlots] : nodeVectors) {
            const auto* nodes = static_cast<const unsigned char*>(block);
            mainSlots.clear();
            for (std::size_t i = 0; i < oldSlots; ++i) {
                const unsigned char* node = nodes + i * kNodeSize;
                const unsigned char keyTag = node[kKeyTagOffset];
                if ((keyTag != kIntegerTag && keyTag != kFloatTag) ||
                    (node[kValueTagOffset] & 0x0f) == 0)
                    continue;
                mainSlots.push_back(MainSlot(node, slots));
            }
            if (mainSlots.size() <= kCheckedNumberKeys) continue;
            std::sort(mainSlots.begin(), mainSlots.end());
            std::uint64_t steps = 0, run = 0;
            for (std::size_t i = 0; i < mainSlots.size(); ++i) {
                run = i > 0 && mainSlots[i] == mainSlots[i - 1] ? run + 1 : 1;
                steps += run;
            }
            if (steps > kStepsPerKey * mainSlots.size()) return true;
        }
    } catch (...) {
    }
    return false;
}

LuaSandbox::~LuaSandbox() {
    if (state != nullptr) lua_close(state);
}

LuaSandbox& LuaSandbox::Of(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<LuaSandbox*>(ud);
}

void* LuaSandbox::Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept {
    auto& self = *static_cast<LuaSandbox*>(ud);
    // With no block, osize tells what kind of object Lua is about to make, not a size.
    const std::size_t oldSize = ptr != nullptr ? osize : 0;
    if (nsize == 0) {
        self.NoteBlock(ptr, nullptr, osize, 0);
        std::free(ptr);
        self.memoryUsed -= oldSize;
        return nullptr;
    }
    std::size_t slots = 0;
    if (nsize > kCheckedNumberKeys * kNodeSize && self.metering && ptr == nullptr && osize == 0 &&
        IsNodeVector(nsize, slots) && self.GrowthCollides(slots)) {
        if (self.trip == Stop::None) self.trip = Stop::HashCollisions;
        return nullptr;
    }
    if (nsize > oldSize) {
        const std::size_t growth = nsize - oldSize;
        const std::size_t limit = self.settings.memoryLimit;
        if (self.memoryUsed > limit || growth > limit - self.memoryUsed) return nullptr;
        if (self.metering) {
            // Building bytes is work that no instruction count sees (a concatenation, a case
            // change, a string.rep): charge it, and refuse growth once the budget is spent.
            if (self.trip != Stop::None) return nullptr;
            if (self.trust == Trust::Data && ptr == nullptr && osize == LUA_TSTRING &&
                nsize > self.settings.longestString + kStringOverhead) {
                self.trip = Stop::StringSize;
                return nullptr;
            }
            self.workUsed += growth / kBytesPerUnit;
            if (self.workUsed >= self.workLimit) {
                self.trip = Stop::Instructions;
                return nullptr;
            }
        }
    }
    void* block = std::realloc(ptr, nsize);
    if (block == nullptr) {
        if (nsize <= oldSize) {
            // Lua relies on shrinking never failing; the old, larger block serves.
            self.memoryUsed -= oldSize - nsize;
            return ptr;
        }
        return nullptr;
    }
    self.memoryUsed = self.memoryUsed - oldSize + nsize;
    self.NoteBlock(ptr, block, osize, nsize);
    return block;
}

bool LuaSandbox::PastDeadline() const noexcept {
    return Now() > deadline;
}

// Runs every hookStep instructions and at every call. A call is charged one unit, C functions
// and metamethods included: a library's loop in C that calls one (sort's comparisons, a
// C function set as __index) runs no instruction the count sees.
void LuaSandbox::CountHook(lua_State* L, lua_Debug* ar) {
    LuaSandbox& self = Of(L);
    if (self.trip == Stop::None) {
        if (ar->event == LUA_HOOKCOUNT) {
            self.workUsed += static_cast<std::uint64_t>(self.hookStep);
        } else {
            ++self.workUsed;
            if (self.workUsed < self.workLimit && ++self.callsSinceClock % kCallsPerClockLook != 0)
                return;
        }
        if (self.workUsed >= self.workLimit)
            self.trip = Stop::Instructions;
        else if (self.PastDeadline())
            self.trip = Stop::Time;
        else
            return;
    }
    RaiseTrip(L);
}

void LuaSandbox::Charge(lua_State* L, std::uint64_t units) {
    LuaSandbox& self = Of(L);
    if (!self.metering) return;
    if (self.trip == Stop::None) {
        if (units < self.workLimit - std::min(self.workUsed, self.workLimit)) {
            self.workUsed += units;
            return;
        }
        self.workUsed = self.workLimit;
        self.trip = Stop::Instructions;
    }
    RaiseTrip(L);
}

// Raises the error of an exhausted budget and keeps raising it: with the hook at every
// instruction, neither a script's message handler nor code after a swallowed error runs on.
int LuaSandbox::RaiseTrip(lua_State* L) {
    LuaSandbox& self = Of(L);
    lua_sethook(L, CountHook, LUA_MASKCOUNT | LUA_MASKCALL, 1);
    switch (self.trip) {
    case Stop::HashCollisions:
        return luaL_error(L,
                          "a table's number keys collide in its hash part (more than %I of "
                          "them share few slots): its growth was refused",
                          static_cast<lua_Integer>(kCheckedNumberKeys));
    case Stop::Memory:
        return luaL_error(L, "memory limit of %I bytes reached",
                          static_cast<lua_Integer>(self.settings.memoryLimit));
    case Stop::StringSize:
        return luaL_error(L,
                          "a string longer than %I bytes was refused (the longest a text "
                          "from outside the game may hold)",
                          static_cast<lua_Integer>(self.settings.longestString));
    case Stop::Time:
        return luaL_error(L, "time budget of %f seconds exhausted",
                          static_cast<lua_Number>(self.trust == Trust::Data
                                                      ? self.settings.secondsLimit
                                                      : self.settings.trustedSecondsLimit));
    default:
        return luaL_error(L, "instruction budget of %I instructions exhausted",
                          static_cast<lua_Integer>(self.workLimit));
    }
}

void LuaSandbox::Warn(void* ud, const char* message, int toContinue) {
    auto& self = *static_cast<LuaSandbox*>(ud);
    if (!toContinue && self.pendingWarning.empty() && message[0] == '@') return; // control
    try {
        if (self.pendingWarning.size() < self.settings.printLineLimit)
            self.pendingWarning += message;
    } catch (...) {
    }
    if (!toContinue) {
        self.Emit("warning: ", self.pendingWarning);
        self.pendingWarning.clear();
    }
}

void LuaSandbox::Emit(std::string_view prefix, std::string_view text) noexcept {
    try {
        if (messageSink) messageSink(std::string(prefix) + std::string(text));
    } catch (...) {
    }
}

std::string LuaSandbox::TripMessage() const {
    char seconds[32];
    switch (trip) {
    case Stop::Memory:
        return "memory limit of " + std::to_string(settings.memoryLimit) + " bytes reached";
    case Stop::HashCollisions:
        return "a table's number keys collide in its hash part (more than " +
               std::to_string(kCheckedNumberKeys) + " of them share few slots): its growth " +
               "was refused";
    case Stop::StringSize:
        return "a string longer than " + std::to_string(settings.longestString) +
               " bytes was refused (the longest a text from outside the game may hold)";
    case Stop::Time:
        std::snprintf(seconds, sizeof seconds, "%g",
                      trust == Trust::Data ? settings.secondsLimit : settings.trustedSecondsLimit);
        return std::string("time budget of ") + seconds + " seconds exhausted";
    default:
        return "instruction budget of " + std::to_string(workLimit) + " instructions exhausted";
    }
}

int LuaSandbox::Setup(lua_State* L) {
    lua_settop(L, 0); // drop the unused context argument; the libraries take slots 1 to 5
    luaL_requiref(L, LUA_GNAME, luaopen_base, 0);        // 1
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 0); // 2
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 0);  // 3
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 0);  // 4
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 0);  // 5
    constexpr int base = 1, stringLib = 2, tableLib = 3, utf8Lib = 5;

    // Strings reach the library through their metatable, so dump goes from the library
    // itself, and the metatable is hidden from getmetatable.
    lua_pushnil(L);
    lua_setfield(L, stringLib, "dump");
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 2);
    // In the library tables themselves, so that string methods get the guards too.
    Guard(L, stringLib, "rep", GuardedRep);
    for (const char* name : {"find", "match", "gmatch", "gsub"}) {
        lua_pushstring(L, name);
        Guard(L, stringLib, name, GuardedPattern, 1);
    }
    ChargeFor(L, stringLib, "byte", Cost::ValuesOfText);
    ChargeFor(L, utf8Lib, "codepoint", Cost::ValuesOfText);
    ChargeFor(L, utf8Lib, "len", Cost::ScanOfText);
    ChargeFor(L, utf8Lib, "offset", Cost::ScanOfText);
    ChargeFor(L, base, "tonumber", Cost::ScanOfText);
    ChargeFor(L, tableLib, "concat", Cost::ValuesOfTable);
    ChargeFor(L, tableLib, "unpack", Cost::ValuesOfTable);
    ChargeFor(L, tableLib, "sort", Cost::SortOfTable);
    // No table the memory budget allows has more elements than this, at 16 bytes the least.
    lua_pushinteger(L, static_cast<lua_Integer>(Of(L).settings.memoryLimit / 16));
    Guard(L, tableLib, "move", GuardedMove, 1);
    lua_pushliteral(L, "table.insert");
    Guard(L, tableLib, "insert", GuardedShift, 1);
    lua_pushliteral(L, "table.remove");
    Guard(L, tableLib, "remove", GuardedShift, 1);

    BuildEnvironment(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
    return 0;
}

// Pushes a new environment holding the whitelist, with library tables of its own.
int LuaSandbox::BuildEnvironment(lua_State* L) {
    luaL_checkstack(L, 8, "environment");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    const int loaded = lua_gettop(L);
    lua_getfield(L, loaded, LUA_GNAME);
    const int base = lua_gettop(L);
    lua_createtable(L, 0, 32);
    const int env = lua_gettop(L);
    static const char* const kPlainBase[] = {
        "assert", "error",  "getmetatable", "ipairs",   "next",     "pairs", "rawequal", "rawget",
        "rawlen", "rawset", "select",       "tonumber", "tostring", "type",  "_VERSION"};
    for (const char* name : kPlainBase) {
        lua_getfield(L, base, name);
        lua_setfield(L, env, name);
    }
    lua_getfield(L, base, "setmetatable");
    lua_pushcclosure(L, SafeSetmetatable, 1);
    lua_setfield(L, env, "setmetatable");
    lua_pushvalue(L, env);
    lua_pushcclosure(L, SafeLoad, 1);
    lua_setfield(L, env, "load");
    const luaL_Reg wrapped[] = {{"pcall", SafePcall},
                                {"xpcall", SafeXpcall},
                                {"print", Print},
                                {"collectgarbage", SafeCollectGarbage}};
    for (const luaL_Reg& reg : wrapped) {
        lua_pushcfunction(L, reg.func);
        lua_setfield(L, env, reg.name);
    }
    for (const char* name : {LUA_STRLIBNAME, LUA_TABLIBNAME, LUA_MATHLIBNAME, LUA_UTF8LIBNAME}) {
        lua_getfield(L, loaded, name);
        CopyLibrary(L, lua_gettop(L), env, name);
        lua_pop(L, 1);
    }
    lua_pushvalue(L, env);
    lua_setfield(L, env, LUA_GNAME);
    lua_replace(L, loaded);
    lua_settop(L, loaded);
    return 1;
}

void LuaSandbox::PushEnvironment(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironmentKey);
}

void LuaSandbox::PushDataEnvironment(lua_State* L) {
    BuildEnvironment(L);
}

int LuaSandbox::LoadText(lua_State* L, const char* text, std::size_t size, const char* chunkName,
                         int environment) {
    environment = environment == 0 ? 0 : lua_absindex(L, environment);
    const int status = luaL_loadbufferx(L, text, size, chunkName, "t");
    if (status == LUA_OK) {
        if (environment == 0)
            PushEnvironment(L);
        else
            lua_pushvalue(L, environment);
        if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);
    }
    return status;
}

int LuaSandbox::ProtectedRun(lua_State* L) {
    const auto* context = static_cast<const RunContext*>(lua_touserdata(L, 1));
    int environment = 0;
    if (context->data) {
        PushDataEnvironment(L);
        environment = lua_gettop(L);
    }
    const int status = LoadText(L, context->text, context->size, context->chunkName, environment);
    if (status == LUA_ERRMEM) {
        if (Of(L).trip == Stop::None) Of(L).trip = Stop::Memory;
        return RaiseTrip(L);
    }
    if (status != LUA_OK) return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

// What pcall and xpcall do after the call: a tripped budget goes on up instead of being
// handed to the script as an ordinary failure.
int LuaSandbox::FinishProtectedCall(lua_State* L, int status) {
    LuaSandbox& self = Of(L);
    if (status == LUA_ERRMEM && self.trip == Stop::None) self.trip = Stop::Memory;
    if (self.trip != Stop::None) return RaiseTrip(L);
    if (status != LUA_OK) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return -1;
}

int LuaSandbox::SafePcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1); // first result on success
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
    const int failed = FinishProtectedCall(L, status);
    return failed >= 0 ? failed : lua_gettop(L);
}

// The script's message handler behind a guard. An error raised by the count hook leaves hooks
// off until the enclosing protected call returns, so a handler run for it would be counted
// by nothing: for a tripped budget the message passes through untouched.
int LuaSandbox::GuardedHandler(lua_State* L) {
    if (Of(L).trip != Stop::None) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int LuaSandbox::SafeXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2); // f, handler, true, f, args...
    const int status = lua_pcall(L, n - 2, LUA_MULTRET, 2);
    const int failed = FinishProtectedCall(L, status);
    return failed >= 0 ? failed : lua_gettop(L) - 2;
}

// load for scripts: text only, always in the environment it belongs to (upvalue 1), within
// the size cap, charged for the text it reads.
int LuaSandbox::SafeLoad(lua_State* L) {
    LuaSandbox& self = Of(L);
    if (lua_type(L, 1) != LUA_TSTRING) {
        luaL_checkany(L, 1);
        lua_pushnil(L);
        lua_pushliteral(L, "load: only text chunks given as strings are accepted");
        return 2;
    }
    if (!lua_isnoneornil(L, 4)) return luaL_error(L, "load: the environment cannot be chosen");
    std::size_t size = 0;
    const char* text = lua_tolstring(L, 1, &size);
    const char* chunkName = luaL_optstring(L, 2, text);
    if (size > self.settings.maxTextSize) {
        lua_pushnil(L);
        lua_pushfstring(L, "load: the text is %I bytes, over the limit of %I",
                        static_cast<lua_Integer>(size),
                        static_cast<lua_Integer>(self.settings.maxTextSize));
        return 2;
    }
    Charge(L, size / kBytesPerUnit);
    const int status = LoadText(L, text, size, chunkName, lua_upvalueindex(1));
    if (status == LUA_OK) return 1;
    if (status == LUA_ERRMEM) {
        if (self.trip == Stop::None) self.trip = Stop::Memory;
        return RaiseTrip(L);
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Finalizers run with hooks off, out of the instruction budget's reach, so scripts get none.
int LuaSandbox::SafeSetmetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            return luaL_error(L, "setmetatable: metatables with __gc are not allowed");
        lua_pop(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Only "count": stopping the collector, or collecting in a loop, would run outside the
// instruction budget.
int LuaSandbox::SafeCollectGarbage(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::strcmp(option, "count") != 0)
        return luaL_error(L, "collectgarbage: option '%s' is not available", option);
    const int kilobytes = lua_gc(L, LUA_GCCOUNT);
    const int bytes = lua_gc(L, LUA_GCCOUNTB);
    lua_pushnumber(L, static_cast<lua_Number>(kilobytes) + static_cast<lua_Number>(bytes) / 1024);
    return 1;
}

// Keeps at most printLineLimit bytes of a call and printRunLimit bytes of a run; what is
// dropped is counted, so that the line (or the run's last word) says how much.
int LuaSandbox::Print(lua_State* L) {
    LuaSandbox& self = Of(L);
    const int n = lua_gettop(L);
    char line[kPrintBuffer];
    const std::size_t room = std::min(self.settings.printLineLimit, sizeof line);
    std::size_t used = 0, total = 0;
    for (int i = 1; i <= n; ++i) {
        std::size_t size = 0;
        const char* text = luaL_tolstring(L, i, &size);
        if (i > 1) {
            ++total;
            if (used < room) line[used++] = '\t';
        }
        const std::size_t kept = std::min(size, room - used);
        std::memcpy(line + used, text, kept);
        used += kept;
        total += size;
        lua_pop(L, 1);
    }
    if (self.printed + used > self.settings.printRunLimit) {
        ++self.droppedLines;
        self.droppedBytes += total;
        return 0;
    }
    self.printed += used;
    self.EmitPrint(std::string_view(line, used), total - used);
    return 0;
}

void LuaSandbox::EmitPrint(std::string_view kept, std::size_t dropped) noexcept {
    try {
        std::string line(kept);
        if (dropped > 0) line += " ... (" + std::to_string(dropped) + " more bytes dropped)";
        Emit("print: ", line);
    } catch (...) {
    }
}

// The pattern functions as scripts see them: refused to text from outside the game, else
// the counted matcher. Upvalue 2 is the function's name (upvalue 1, the library's own
// function, is not called: its matching steps would go uncounted).
int LuaSandbox::GuardedPattern(lua_State* L) {
    if (Of(L).trust == Trust::Data)
        return luaL_error(L, "string.%s is not available to save texts",
                          lua_tostring(L, lua_upvalueindex(2)));
    return CountedPattern(L, lua_tostring(L, lua_upvalueindex(2)));
}

RunResult LuaSandbox::RunText(std::string_view text, std::string_view chunkName, Trust runTrust) {
    if (text.size() > settings.maxTextSize)
        return {false,
                std::string(chunkName) + ": the text is " + std::to_string(text.size()) +
                    " bytes, over the limit of " + std::to_string(settings.maxTextSize),
                Stop::None};
    const std::string name = "=" + std::string(chunkName);
    RunContext context{text.data(), text.size(), name.c_str(), runTrust == Trust::Data};
    return Call(ProtectedRun, &context, runTrust);
}

RunResult LuaSandbox::RunData(std::string_view text, std::string_view chunkName) {
    return RunText(text, chunkName, Trust::Data);
}

RunResult LuaSandbox::Run(std::string_view text, std::string_view chunkName) {
    return RunText(text, chunkName, Trust::Trusted);
}

RunResult LuaSandbox::Call(lua_CFunction fn, void* context, Trust runTrust) {
    if (state == nullptr) return {false, openError, Stop::None};
    if (running) return {false, "the Lua state is busy with another run", Stop::None};
    running = true;
    trust = runTrust;
    trip = Stop::None;
    workUsed = 0;
    printed = droppedBytes = droppedLines = 0;
    const bool data = trust == Trust::Data;
    workLimit = std::max<std::uint64_t>(1, data ? settings.instructionLimit
                                                : settings.trustedInstructionLimit);
    deadline = Now() + (data ? settings.secondsLimit : settings.trustedSecondsLimit);
    hookStep = static_cast<int>(
        std::clamp<std::uint64_t>(workLimit, 1, data ? kDataHookStep : kTrustedHookStep));
    lua_settop(state, 0);
    lua_sethook(state, CountHook, LUA_MASKCOUNT | LUA_MASKCALL, hookStep);
    lua_pushcfunction(state, MessageHandler);
    lua_pushcfunction(state, fn);
    lua_pushlightuserdata(state, context);
    metering = true;
    const int status = lua_pcall(state, 1, 0, 1);
    metering = false;
    lua_sethook(state, nullptr, 0, 0);

    RunResult result;
    if (status == LUA_ERRMEM && trip == Stop::None) trip = Stop::Memory;
    if (status != LUA_OK || trip != Stop::None) {
        result.ok = false;
        result.stoppedBy = trip;
        const char* message = status != LUA_ERRMEM && lua_type(state, -1) == LUA_TSTRING
                                  ? lua_tostring(state, -1)
                                  : nullptr;
        if (trip != Stop::None) {
            // The message of the error the trip raised carries where it stopped the script.
            result.error = TripMessage();
            if (message != nullptr && std::strstr(message, result.error.c_str()) != nullptr)
                result.error = message;
        } else {
            result.error = message != nullptr ? message : "unknown error";
        }
    }
    lua_settop(state, 0);
    if (!result.ok) {
        // Give back what the failed run held (a memory bomb, say) before the next one.
        lua_pushcfunction(state, FullCollect);
        lua_pcall(state, 0, 0, 0);
        lua_settop(state, 0);
    }
    if (droppedLines > 0)
        Emit("print: ", std::to_string(droppedLines) + " more lines (" +
                            std::to_string(droppedBytes) + " bytes) dropped: one run prints " +
                            "at most " + std::to_string(settings.printRunLimit) + " bytes");
    running = false;
    return result;
}

} // namespace gloam::talkwork
