// Lua 5.4's pattern matching, counted. Lua errors longjmp through these functions, so their
// frames hold only plain data: no object with a destructor lives here.
#include "kits/talkwork/LuaPatterns.h"

#include "kits/talkwork/LuaSandbox.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gloam::talkwork {
namespace {

// Runs find, match, gmatch and gsub on a backtracking matcher that charges its work to the
// sandbox. CountedPattern picks the entry function, which takes its arguments from the Lua stack,
// prepares a MatchState and calls Match at one text position after another. Match walks the
// pattern and recurses through the capture and repetition helpers; null means failure, and a
// helper that changed a capture then restores it. Captures stay in the MatchState until they are
// pushed as Lua values or added to a replacement. Steps gather in the same state, so a search must
// end with Flush to charge the remainder.
constexpr int kMaxCaptures = 32;
// Match refuses the 201st nested call, which bounds the C stack a pattern can use.
constexpr int kMaxMatchDepth = 200;
// A capture's len is either a length from 0 up or one of these two marks, so the marks must stay
// negative.
constexpr std::ptrdiff_t kCapUnfinished = -1;
constexpr std::ptrdiff_t kCapPosition = -2;
constexpr char kEscape = '%';
constexpr char kSpecials[] = "^$*+?.([%-";
// Steps gathered before they are charged to the budget at once.
constexpr std::uint64_t kChargeBatch = 1024;

// The pointers reach into Lua strings without owning them, so those strings must stay on the stack
// or in an upvalue while the state is in use.
struct MatchState {
    const char* srcInit;
    const char* srcEnd;
    const char* patternEnd;
    lua_State* L;
    int matchDepth;
    unsigned char level;
    std::uint64_t steps;
    struct {
        const char* init;
        std::ptrdiff_t len;
    } capture[kMaxCaptures];
};

// The ctype functions need values in the range of unsigned char, and where char is signed the
// bytes from 0x80 up are negative.
unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Adds to the tally and charges it once it reaches kChargeBatch. The tally is zeroed before the
// charge, so the same steps are not charged twice.
void Count(MatchState* ms, std::uint64_t steps) {
    ms->steps += steps;
    if (ms->steps >= kChargeBatch) {
        const std::uint64_t due = ms->steps;
        ms->steps = 0;
        LuaSandbox::Charge(ms->L, due);
    }
}

// Charges what Count has left below the batch size; without it a short search would cost nothing.
void Flush(MatchState* ms) {
    const std::uint64_t due = ms->steps;
    ms->steps = 0;
    if (due > 0) LuaSandbox::Charge(ms->L, due);
}

const char* Match(MatchState* ms, const char* s, const char* p);

// Turns the digit of a back reference into an index from 0. '%0' gives -1 and is refused, as is a
// capture still open, such as the one in '(a%1)'.
int CheckCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

// Searches from the newest capture down, so that brackets nest: in '(a(b)c)' the first ')' closes
// index 1 and the second index 0. Position captures do not carry the open mark and are passed
// over.
int CaptureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == kCapUnfinished) return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the place just after the single item at p, where a repetition sign may stand: for '%a+'
// that is the '+'. luaL_error does not return, so nothing after a failed check runs.
const char* ClassEnd(MatchState* ms, const char* p) {
    switch (*p++) {
    case kEscape:
        if (p == ms->patternEnd) luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^') p++;
        // The test comes after the first step, so a ']' right behind '[' or '[^' is a member of
        // the set: '[]x]' holds ']' and 'x'.
        do { // look for a ']'
            if (p == ms->patternEnd) luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < ms->patternEnd) p++; // skip escapes (e.g. '%]')
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// An uppercase letter negates its class: 'D' runs the digit test and returns the opposite. A
// character that names no class stands for itself, which is how '%.' matches a dot.
bool MatchClass(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
    case 'a':
        res = std::isalpha(c);
        break;
    case 'c':
        res = std::iscntrl(c);
        break;
    case 'd':
        res = std::isdigit(c);
        break;
    case 'g':
        res = std::isgraph(c);
        break;
    case 'l':
        res = std::islower(c);
        break;
    case 'p':
        res = std::ispunct(c);
        break;
    case 's':
        res = std::isspace(c);
        break;
    case 'u':
        res = std::isupper(c);
        break;
    case 'w':
        res = std::isalnum(c);
        break;
    case 'x':
        res = std::isxdigit(c);
        break;
    case 'z': // deprecated, still accepted by Lua 5.4
        res = (c == 0);
        break;
    default:
        return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// `p` at the '[' of a class whose ']' is at `ec`.
bool MatchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++; // skip the '^'
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (MatchClass(c, Byte(*p))) return sig;
        } else if (*(p + 1) == '-' && (p + 2 < ec)) {
            // A range needs its far end before the ']', so the '-' in '[a-]' is an ordinary
            // member. p now stands on the far end and the near end is two back.
            p += 2;
            if (Byte(*(p - 2)) <= c && c <= Byte(*p)) return sig;
        } else if (Byte(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool SingleMatch(MatchState* ms, const char* s, const char* p, const char* ep) {
    // At the end of the text nothing matches, not even '.', and this stops the loops of MaxExpand
    // and MinExpand.
    if (s >= ms->srcEnd) return false;
    const int c = Byte(*s);
    switch (*p) {
    case '.':
        return true;
    case kEscape:
        return MatchClass(c, Byte(*(p + 1)));
    case '[':
        // ClassEnd points one past the ']', while MatchBracketClass wants the ']' itself.
        return MatchBracketClass(c, p, ep - 1);
    default:
        return Byte(*p) == c;
    }
}

// p is at the two delimiters after '%b'. On '(a(b))' the count goes 1, 2, 1, 0, and the result is
// the place after the last ')'.
const char* MatchBalance(MatchState* ms, const char* s, const char* p) {
    if (p >= ms->patternEnd - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->srcEnd || *s != *p) return nullptr;
    const char b = *p;
    const char e = *(p + 1);
    int cont = 1;
    const char* start = s;
    while (++s < ms->srcEnd) {
        // The closing character is tested first, so that with two equal delimiters the second one
        // closes the span and does not nest.
        if (*s == e) {
            if (--cont == 0) {
                Count(ms, static_cast<std::uint64_t>(s - start));
                return s + 1;
            }
        } else if (*s == b) {
            cont++;
        }
    }
    Count(ms, static_cast<std::uint64_t>(s - start));
    return nullptr;
}

const char* MaxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0; // counts maximum expand for item
    while (SingleMatch(ms, s + i, p, ep))
        i++;
    // SingleMatch counts nothing itself, so the whole run is charged here.
    Count(ms, static_cast<std::uint64_t>(i));
    // tries with maximum repetitions; then, one less each time
    while (i >= 0) {
        // For 'a*a' on 'aaa' the run is 3: the remaining 'a' fails at offset 3 and matches at
        // offset 2, so the match ends at 3.
        const char* res = Match(ms, (s + i), ep + 1);
        if (res) return res;
        i--;
    }
    return nullptr;
}

// Starts from no repetition, so the shortest run that lets the rest of the pattern match wins.
// Each round is counted by its call to Match.
const char* MinExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = Match(ms, s, ep + 1);
        if (res != nullptr) return res;
        if (!SingleMatch(ms, s, p, ep)) return nullptr;
        s++; // try with one more repetition
    }
}

const char* StartCapture(MatchState* ms, const char* s, const char* p, std::ptrdiff_t what) {
    const int level = ms->level;
    if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    // Raised before the rest is matched, because a ')' or a back reference further on looks the
    // capture up below this level.
    ms->level = static_cast<unsigned char>(level + 1);
    const char* res = Match(ms, s, p);
    if (res == nullptr) ms->level--; // undo capture
    return res;
}

// The rest of the pattern is matched inside this call, so that on failure the capture is open
// again and an earlier choice can close it elsewhere.
const char* EndCapture(MatchState* ms, const char* s, const char* p) {
    const int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init; // close capture
    const char* res = Match(ms, s, p);
    if (res == nullptr) ms->capture[l].len = kCapUnfinished; // undo capture
    return res;
}

const char* MatchCapture(MatchState* ms, const char* s, int l) {
    l = CheckCapture(ms, l);
    const auto len = static_cast<std::size_t>(ms->capture[l].len);
    Count(ms, len / 8);
    if (static_cast<std::size_t>(ms->srcEnd - s) >= len &&
        std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

// Matches the pattern from p at s and returns the end of the match, or null. Single items, '%b',
// '%f' and back references go on through init at no cost in depth; captures and repetitions
// recurse, since they may have to return and try another choice. Success and failure both leave at
// the bottom, where matchDepth is given back.
const char* Match(MatchState* ms, const char* s, const char* p) {
    if (ms->matchDepth-- == 0) luaL_error(ms->L, "pattern too complex");
    Count(ms, 1);
init: // using goto to optimize tail recursion
    if (p != ms->patternEnd) {
        switch (*p) {
        case '(': // start capture
            if (*(p + 1) == ')')
                s = StartCapture(ms, s, p + 2, kCapPosition);
            else
                s = StartCapture(ms, s, p + 1, kCapUnfinished);
            break;
        case ')': // end capture
            s = EndCapture(ms, s, p + 1);
            break;
        case '$':
            // Only a '$' that ends the pattern is an anchor; elsewhere it is an ordinary
            // character.
            if ((p + 1) != ms->patternEnd) goto dflt; // not the end of the pattern
            s = (s == ms->srcEnd) ? s : nullptr;
            break;
        case kEscape:
            switch (*(p + 1)) {
            case 'b': // balanced string
                s = MatchBalance(ms, s, p + 2);
                if (s != nullptr) {
                    // Skips '%b' and its two delimiters.
                    p += 4;
                    Count(ms, 1);
                    goto init;
                }
                break;
            case 'f': { // frontier
                p += 2;
                if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = ClassEnd(ms, p);
                // The text counts as having a zero byte before it, and the terminator of a Lua
                // string serves as the one behind it. So '%f[%a]' matches at the start of 'cat'
                // and '%f[%A]' at its end.
                const char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
                if (!MatchBracketClass(Byte(previous), p, ep - 1) &&
                    MatchBracketClass(Byte(*s), p, ep - 1)) {
                    p = ep;
                    Count(ms, 1);
                    goto init;
                }
                s = nullptr;
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': // capture results (%0-%9)
                s = MatchCapture(ms, s, Byte(*(p + 1)));
                if (s != nullptr) {
                    p += 2;
                    Count(ms, 1);
                    goto init;
                }
                break;
            default:
                goto dflt;
            }
            break;
        default:
        dflt : {
            const char* ep = ClassEnd(ms, p);
            if (!SingleMatch(ms, s, p, ep)) {
                // These three suffixes allow no repetition at all, so the item is skipped; with
                // '+' or no suffix the match fails.
                if (*ep == '*' || *ep == '?' || *ep == '-') { // accept empty?
                    p = ep + 1;
                    Count(ms, 1);
                    goto init;
                }
                s = nullptr; // fail
            } else {         // matched once
                switch (*ep) {
                case '?': { // optional
                    // Tries with the character taken first, and goes on without it only if the
                    // rest then fails.
                    const char* res = Match(ms, s + 1, ep + 1);
                    if (res != nullptr) {
                        s = res;
                    } else {
                        p = ep + 1;
                        Count(ms, 1);
                        goto init;
                    }
                    break;
                }
                case '+': // 1 or more repetitions
                    // The first repetition is already matched, so the run starts one character
                    // later and may be empty.
                    s = MaxExpand(ms, s + 1, p, ep);
                    break;
                case '*': // 0 or more repetitions
                    s = MaxExpand(ms, s, p, ep);
                    break;
                case '-': // 0 or more repetitions (minimum)
                    s = MinExpand(ms, s, p, ep);
                    break;
                default: // no suffix
                    s++;
                    p = ep;
                    Count(ms, 1);
                    goto init;
                }
            }
            break;
        }
        }
    }
    ms->matchDepth++;
    return s;
}

std::ptrdiff_t GetOneCapture(MatchState* ms, int i, const char* s, const char* e,
                             const char** cap) {
    // Without captures, index 0 stands for the whole match, so '%1' in a replacement works for a
    // pattern that has none.
    if (i >= ms->level) {
        if (i != 0) luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        *cap = s;
        return e - s; // no captures: the whole match
    }
    const std::ptrdiff_t capl = ms->capture[i].len;
    *cap = ms->capture[i].init;
    if (capl == kCapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    else if (capl == kCapPosition)
        lua_pushinteger(ms->L, (ms->capture[i].init - ms->srcInit) + 1);
    // For a position capture the integer is already on the Lua stack; the caller must test for
    // kCapPosition and not use the value as a length.
    return capl;
}

void PushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    const char* cap = nullptr;
    const std::ptrdiff_t l = GetOneCapture(ms, i, s, e, &cap);
    if (l != kCapPosition) lua_pushlstring(ms->L, cap, static_cast<std::size_t>(l));
}

int PushCaptures(MatchState* ms, const char* s, const char* e) {
    // find passes null for s, as it has pushed the two positions itself; a pattern without
    // captures then adds no values.
    const int levels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++)
        PushOneCapture(ms, i, s, e);
    return levels;
}

bool NoSpecials(const char* p, std::size_t l) {
    std::size_t upto = 0;
    do {
        // strpbrk stops at a zero byte, which a Lua string may contain, so the search starts again
        // behind each one.
        if (std::strpbrk(p + upto, kSpecials)) return false;
        upto += std::strlen(p + upto) + 1; // may have more after a zero byte
    } while (upto <= l);
    return true;
}

void PrepareState(MatchState* ms, lua_State* L, const char* s, std::size_t ls, const char* p,
                  std::size_t lp) {
    ms->L = L;
    ms->matchDepth = kMaxMatchDepth;
    ms->srcInit = s;
    ms->srcEnd = s + ls;
    ms->patternEnd = p + lp;
    ms->level = 0;
    ms->steps = 0;
}

// matchDepth needs no reset, since Match gives it back on return, and the steps must add up across
// start positions.
void ResetState(MatchState* ms) {
    ms->level = 0;
}

// Gives a start counted from 1: with len 5, -2 gives 4, while 0 and -9 give 1. A start past the
// end is returned as it is, so callers must compare it with the length.
std::size_t RelativeStart(lua_Integer pos, std::size_t len) {
    if (pos > 0) return static_cast<std::size_t>(pos);
    if (pos == 0) return 1;
    if (pos < -static_cast<lua_Integer>(len)) return 1;
    return len + static_cast<std::size_t>(pos) + 1;
}

// Plain search, charged for each place where the text is compared.
const char* FindPlain(MatchState* ms, const char* s, std::size_t ls, const char* p,
                      std::size_t lp) {
    if (lp == 0) return s;
    if (lp > ls) return nullptr;
    // The last place where the whole of p still fits, which keeps the memcmp below inside the
    // text.
    const char* const last = s + (ls - lp);
    const char first = *p;
    while (s <= last) {
        const void* hit = std::memchr(s, first, static_cast<std::size_t>(last - s) + 1);
        if (hit == nullptr) {
            Count(ms, static_cast<std::uint64_t>(last - s) / 8 + 1);
            return nullptr;
        }
        const char* at = static_cast<const char*>(hit);
        Count(ms, static_cast<std::uint64_t>(at - s) / 8 + lp / 8 + 1);
        if (std::memcmp(at + 1, p + 1, lp - 1) == 0) return at;
        s = at + 1;
    }
    return nullptr;
}

int FindAux(lua_State* L, bool find) {
    std::size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    // A start right at the end is allowed: find('abc', '', 4) gives 4 and 3.
    const std::size_t init = RelativeStart(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) { // start after the string's end?
        luaL_pushfail(L);
        return 1;
    }
    MatchState ms;
    PrepareState(&ms, L, s, ls, p, lp);
    if (find && (lua_toboolean(L, 4) || NoSpecials(p, lp))) {
        const char* s2 = FindPlain(&ms, s + init, ls - init, p, lp);
        Flush(&ms);
        if (s2) {
            lua_pushinteger(L, (s2 - s) + 1);
            lua_pushinteger(L,
                            static_cast<lua_Integer>((s2 - s) + static_cast<std::ptrdiff_t>(lp)));
            return 2;
        }
    } else {
        const char* s1 = s + init;
        const bool anchor = (*p == '^');
        if (anchor) {
            p++;
            lp--;
        }
        PrepareState(&ms, L, s, ls, p, lp);
        // The last round has s1 at the end of the text, where '$' or an empty match can still
        // succeed. An anchored pattern gets one try.
        do {
            ResetState(&ms);
            const char* res = Match(&ms, s1, p);
            if (res != nullptr) {
                Flush(&ms);
                if (find) {
                    lua_pushinteger(L, (s1 - s) + 1); // start
                    lua_pushinteger(L, res - s);      // end
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.srcEnd && !anchor);
        Flush(&ms);
    }
    luaL_pushfail(L);
    return 1;
}

struct GMatchState {
    const char* src;       // current position
    const char* p;         // pattern
    const char* lastMatch; // end of last match
    MatchState ms;
};

int GMatchAux(lua_State* L) {
    auto* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The iterator may be called from another coroutine than the one that made it, so errors and
    // pushes must use the present state.
    gm->ms.L = L;
    for (const char* src = gm->src; src <= gm->ms.srcEnd; src++) {
        ResetState(&gm->ms);
        const char* e = Match(&gm->ms, src, gm->p);
        // An empty match at the end of the last one is skipped: '%a*' on 'ab' gives 'ab' and then
        // nothing more.
        if (e != nullptr && e != gm->lastMatch) {
            gm->src = gm->lastMatch = e;
            Flush(&gm->ms);
            return PushCaptures(&gm->ms, src, e);
        }
    }
    Flush(&gm->ms);
    return 0; // not found
}

// A leading '^' is not stripped here as in FindAux and GSub, so Match takes it as an ordinary
// character.
int GMatch(lua_State* L) {
    std::size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    std::size_t init = RelativeStart(luaL_optinteger(L, 3, 1), ls) - 1;
    lua_settop(L, 2); // keep the strings on the closure so that they are not collected
    auto* gm = static_cast<GMatchState*>(lua_newuserdatauv(L, sizeof(GMatchState), 0));
    // This puts src past srcEnd, so the first call of the iterator finds nothing.
    if (init > ls) init = ls + 1; // start after the string's end
    PrepareState(&gm->ms, L, s, ls, p, lp);
    gm->src = s + init;
    gm->p = p;
    gm->lastMatch = nullptr;
    lua_pushcclosure(L, GMatchAux, 3);
    return 1;
}

void AddString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    std::size_t l = 0;
    lua_State* L = ms->L;
    // A number given as the replacement is turned into a string in its stack slot.
    const char* news = lua_tolstring(L, 3, &l);
    const char* p = nullptr;
    while ((p = static_cast<const char*>(std::memchr(news, kEscape, l))) != nullptr) {
        luaL_addlstring(b, news, static_cast<std::size_t>(p - news));
        p++; // skip the escape
        if (*p == kEscape) {
            luaL_addchar(b, *p);
        } else if (*p == '0') {
            luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
        } else if (std::isdigit(Byte(*p))) {
            const char* cap = nullptr;
            const std::ptrdiff_t resl = GetOneCapture(ms, *p - '1', s, e, &cap);
            if (resl == kCapPosition)
                luaL_addvalue(b);
            else
                luaL_addlstring(b, cap, static_cast<std::size_t>(resl));
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
        }
        // For 'a%1b' l goes from 4 to 1 and news moves to the 'b'.
        l -= static_cast<std::size_t>(p + 1 - news);
        news = p + 1;
    }
    luaL_addlstring(b, news, l);
}

// Adds the replacement of a match to the buffer; false when the original text stays.
bool AddValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int tr) {
    lua_State* L = ms->L;
    switch (tr) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = PushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default: // a number or a string
        AddString(ms, b, s, e);
        return true;
    }
    // The match still counts in the number GSub returns, though the text does not change.
    if (!lua_toboolean(L, -1)) { // nil or false: keep the original text
        lua_pop(L, 1);
        luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
    return true;
}

int GSub(lua_State* L) {
    std::size_t srcl = 0, lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int tr = lua_type(L, 3);
    // The default is the most matches there can be, one at each position and one at the end: an
    // empty pattern on 'abc' matches 4 times.
    const lua_Integer maxReplacements = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    const bool anchor = (*p == '^');
    lua_Integer n = 0;
    bool changed = false;
    luaL_argexpected(
        L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
        "string/function/table");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    MatchState ms;
    PrepareState(&ms, L, src, srcl, p, lp);
    while (n < maxReplacements) {
        ResetState(&ms);
        const char* e = Match(&ms, src, p);
        // The lastMatch test keeps an empty match from repeating in place. With '' replaced by
        // '-', 'abc' becomes '-a-b-c-', as a character is copied between matches.
        if (e != nullptr && e != lastMatch) { // match?
            n++;
            // AddValue stands first, so that it runs even when changed is already true.
            changed = AddValue(&ms, &b, src, e, tr) || changed;
            src = lastMatch = e;
        } else if (src < ms.srcEnd) { // otherwise, skip one character
            luaL_addchar(&b, *src++);
        } else {
            break; // end of subject
        }
        if (anchor) break;
    }
    Flush(&ms);
    if (!changed) {
        lua_pushvalue(L, 1); // return the original string
    } else {
        luaL_addlstring(&b, src, static_cast<std::size_t>(ms.srcEnd - src));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

// Returns the number of Lua results. A name other than the three tested here runs gsub.
int CountedPattern(lua_State* L, const char* name) {
    if (std::strcmp(name, "find") == 0) return FindAux(L, true);
    if (std::strcmp(name, "match") == 0) return FindAux(L, false);
    if (std::strcmp(name, "gmatch") == 0) return GMatch(L);
    return GSub(L);
}

} // namespace gloam::talkwork
