// The save-text reader: a hand-written parser of exactly what SaveTextWriter and the store
// print, pushing plain tables through the Lua API. It raises Lua errors only while no C++
// object with a destructor is alive on its frames.
#include "kits/talkwork/SaveTextReader.h"

#include "kits/talkwork/LuaSandbox.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace gloam::talkwork {
namespace {

constexpr const char* kTableNames[] = {"Variable",     "Actor",  "Quest",
                                       "Relationship", "Status", "Persistent"};
constexpr int kTableCount = 6;
// Entries read between two looks at the clock.
constexpr std::uint64_t kEntriesPerClockLook = 1024;

struct Cursor {
    const char* p;
    const char* end;
    SaveTextRead* read;
    std::uint64_t entries;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '.';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void SkipBlanks(Cursor& c) {
    while (c.p < c.end && IsBlank(*c.p))
        ++c.p;
}

bool Eat(Cursor& c, char ch) {
    SkipBlanks(c);
    if (c.p < c.end && *c.p == ch) {
        ++c.p;
        return true;
    }
    return false;
}

bool EatWord(Cursor& c, const char* word) {
    SkipBlanks(c);
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(c.end - c.p) < n || std::memcmp(c.p, word, n) != 0) return false;
    if (c.p + n < c.end && IsWordChar(c.p[n])) return false;
    c.p += n;
    return true;
}

// A quoted text with the writer's escapes only (\" \\ \n \r \t and three-digit decimals);
// raw control bytes, which Lua itself would refuse or read differently, are not its form.
bool PushQuoted(lua_State* L, Cursor& c) {
    if (!Eat(c, '"')) return false;
    // Most texts have no escape: pushed as they stand.
    for (const char* p = c.p; p < c.end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '"') {
            lua_pushlstring(L, c.p, static_cast<std::size_t>(p - c.p));
            c.p = p + 1;
            return true;
        }
        if (byte == '\\' || byte < 0x20 || byte == 0x7f) break;
    }
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    const char* run = c.p;
    while (c.p < c.end) {
        const auto byte = static_cast<unsigned char>(*c.p);
        if (byte == '"') {
            luaL_addlstring(&buffer, run, static_cast<std::size_t>(c.p - run));
            ++c.p;
            luaL_pushresult(&buffer);
            return true;
        }
        if (byte < 0x20 || byte == 0x7f) return false;
        if (byte != '\\') {
            ++c.p;
            continue;
        }
        luaL_addlstring(&buffer, run, static_cast<std::size_t>(c.p - run));
        ++c.p;
        if (c.p >= c.end) return false;
        switch (*c.p) {
        case '"':
        case '\\':
            luaL_addchar(&buffer, *c.p);
            ++c.p;
            break;
        case 'n':
            luaL_addchar(&buffer, '\n');
            ++c.p;
            break;
        case 'r':
            luaL_addchar(&buffer, '\r');
            ++c.p;
            break;
        case 't':
            luaL_addchar(&buffer, '\t');
            ++c.p;
            break;
        default: {
            if (c.end - c.p < 3 || !IsDigit(c.p[0]) || !IsDigit(c.p[1]) || !IsDigit(c.p[2]))
                return false;
            const int value = (c.p[0] - '0') * 100 + (c.p[1] - '0') * 10 + (c.p[2] - '0');
            if (value > 255) return false;
            luaL_addchar(&buffer, static_cast<char>(value));
            c.p += 3;
        }
        }
        run = c.p;
    }
    return false;
}

// Numbers as the writer prints them: decimal integers, the one hex literal of the smallest
// integer, shortest round-trip floats, and (0/0), (1/0), (-1/0). Each is pushed as the value
// Lua itself gives the text (a minus sign negates what follows it).
bool PushNumber(lua_State* L, Cursor& c) {
    SkipBlanks(c);
    static volatile double zero = 0.0; // computed at run time, as Lua computes 0/0
    if (EatWord(c, "(0/0)")) {
        lua_pushnumber(L, zero / zero);
        return true;
    }
    if (EatWord(c, "(1/0)")) {
        lua_pushnumber(L, 1.0 / zero);
        return true;
    }
    if (EatWord(c, "(-1/0)")) {
        lua_pushnumber(L, -1.0 / zero);
        return true;
    }
    constexpr std::string_view kSmallest = "0x8000000000000000";
    if (static_cast<std::size_t>(c.end - c.p) >= kSmallest.size() &&
        std::memcmp(c.p, kSmallest.data(), kSmallest.size()) == 0) {
        c.p += kSmallest.size();
        if (c.p < c.end && IsWordChar(*c.p)) return false;
        lua_pushinteger(L, std::numeric_limits<lua_Integer>::min());
        return true;
    }
    const bool negative = c.p < c.end && *c.p == '-';
    if (negative) ++c.p;
    const char* start = c.p;
    bool isFloat = false;
    while (c.p < c.end && IsDigit(*c.p))
        ++c.p;
    if (c.p == start) return false;
    if (c.p < c.end && *c.p == '.') {
        isFloat = true;
        ++c.p;
        const char* fraction = c.p;
        while (c.p < c.end && IsDigit(*c.p))
            ++c.p;
        if (c.p == fraction) return false;
    }
    if (c.p < c.end && (*c.p == 'e' || *c.p == 'E')) {
        isFloat = true;
        ++c.p;
        if (c.p < c.end && (*c.p == '+' || *c.p == '-')) ++c.p;
        const char* exponent = c.p;
        while (c.p < c.end && IsDigit(*c.p))
            ++c.p;
        if (c.p == exponent) return false;
    }
    if (c.p < c.end && IsWordChar(*c.p)) return false;
    if (isFloat) {
        double value = 0;
        const auto [end, ec] = std::from_chars(start, c.p, value);
        if (ec != std::errc() || end != c.p || !std::isfinite(value)) return false;
        lua_pushnumber(L, negative ? -value : value);
        return true;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(start, c.p, value);
    if (ec != std::errc() || end != c.p) return false; // past the integers Lua reads as such
    lua_pushinteger(L, negative ? -value : value);
    return true;
}

bool PushScalar(lua_State* L, Cursor& c) {
    SkipBlanks(c);
    if (c.p >= c.end) return false;
    if (*c.p == '"') return PushQuoted(L, c);
    if (EatWord(c, "true")) {
        lua_pushboolean(L, 1);
        return true;
    }
    if (EatWord(c, "false")) {
        lua_pushboolean(L, 0);
        return true;
    }
    if (EatWord(c, "nil")) {
        lua_pushnil(L);
        return true;
    }
    return PushNumber(L, c);
}

void CountEntry(lua_State* L, Cursor& c) {
    ++c.entries;
    if (c.entries > c.read->maxEntries)
        luaL_error(L, "its results hold more than %I entries, more than a save keeps",
                   static_cast<lua_Integer>(c.read->maxEntries));
    if (c.entries % kEntriesPerClockLook == 0 && LuaSandbox::Now() > c.read->deadline)
        luaL_error(L, "it was still being read when its time ran out");
}

// Reads "{[key]=value,...}" into a new table at the top; `records` allows values that are
// tables of scalars themselves. False when the text leaves the writer's form.
bool PushTable(lua_State* L, Cursor& c, bool records) {
    if (!Eat(c, '{')) return false;
    luaL_checkstack(L, 6, "save text");
    // The writer puts a table's entries one a line, and its closing brace at the start of a
    // line: the lines up to it size the table once (a hint only, for any other layout).
    int lines = 0;
    if (records) {
        for (const char* p = c.p; p < c.end && lines < (1 << 20);) {
            const void* next = std::memchr(p, '\n', static_cast<std::size_t>(c.end - p));
            if (next == nullptr) break;
            p = static_cast<const char*>(next) + 1;
            if (p < c.end && *p == '}') break;
            ++lines;
        }
    }
    lua_createtable(L, 0, lines);
    const int table = lua_gettop(L);
    lua_Integer listLength = 0;
    std::size_t hashedNumbers = 0;
    while (!Eat(c, '}')) {
        if (!Eat(c, '[')) return false;
        SkipBlanks(c);
        if (!(c.p < c.end && *c.p == '"' ? PushQuoted(L, c) : PushNumber(L, c))) return false;
        if (!Eat(c, ']') || !Eat(c, '=')) return false;
        if (lua_type(L, -1) == LUA_TNUMBER) {
            if (lua_isinteger(L, -1) && lua_tointeger(L, -1) == listLength + 1) {
                ++listLength;
            } else {
                if (!lua_isinteger(L, -1) && std::isnan(lua_tonumber(L, -1))) return false;
                if (++hashedNumbers > kMaxHashedNumberKeys)
                    luaL_error(L,
                               "a table in it holds more than %I number keys outside its list "
                               "(1, 2, 3, ...), more than a save keeps",
                               static_cast<lua_Integer>(kMaxHashedNumberKeys));
            }
        }
        SkipBlanks(c);
        if (records && c.p < c.end && *c.p == '{') {
            if (!PushTable(L, c, false)) return false;
        } else if (!PushScalar(L, c)) {
            return false;
        }
        CountEntry(L, c);
        lua_rawset(L, table);
        if (!Eat(c, ',') && !Eat(c, ';')) {
            if (!Eat(c, '}')) return false;
            break;
        }
    }
    return true;
}

int TableIndex(Cursor& c) {
    SkipBlanks(c);
    for (int i = 0; i < kTableCount; ++i) {
        const std::size_t n = std::strlen(kTableNames[i]);
        if (static_cast<std::size_t>(c.end - c.p) >= n &&
            std::memcmp(c.p, kTableNames[i], n) == 0 && (c.p + n == c.end || !IsWordChar(c.p[n]))) {
            c.p += n;
            return i;
        }
    }
    return -1;
}

} // namespace

bool InWriterForm(std::string_view text) {
    if (text.substr(0, kSaveTextHeader.size()) == kSaveTextHeader) return true;
    for (const char c : text)
        if (!IsBlank(c)) return false;
    return true;
}

int ReadSaveText(lua_State* L) {
    auto* read = static_cast<SaveTextRead*>(lua_touserdata(L, 1));
    const std::string_view text(read->text, read->size);
    read->ownForm = false;
    if (!InWriterForm(text)) return 0;
    Cursor c{read->text, read->text + read->size, read, 0};
    if (text.substr(0, kSaveTextHeader.size()) == kSaveTextHeader) c.p += kSaveTextHeader.size();
    luaL_checkstack(L, kTableCount + 8, "save text");
    const int slots = lua_gettop(L) + 1;
    for (int i = 0; i < kTableCount; ++i)
        lua_pushnil(L);
    for (;;) {
        SkipBlanks(c);
        if (c.p >= c.end) break;
        const int index = TableIndex(c);
        if (index < 0 || !Eat(c, '=')) return 0;
        if (!PushTable(L, c, true)) return 0;
        lua_replace(L, slots + index);
    }
    read->ownForm = true;
    LuaSandbox::PushEnvironment(L);
    const int environment = lua_gettop(L);
    for (int i = 0; i < kTableCount; ++i) {
        if (lua_type(L, slots + i) != LUA_TTABLE) continue;
        lua_pushstring(L, kTableNames[i]);
        lua_pushvalue(L, slots + i);
        lua_rawset(L, environment);
    }
    lua_pushliteral(L, "Item");
    lua_pushliteral(L, "Quest");
    lua_rawget(L, environment);
    lua_rawset(L, environment);
    return 0;
}

} // namespace gloam::talkwork
