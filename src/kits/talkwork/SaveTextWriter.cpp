#include "kits/talkwork/SaveTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace gloam::talkwork {
namespace {

// Numbers first, in numeric order, then texts in byte order.
bool KeyLess(const SavedKey& a, const SavedKey& b) {
    const bool aText = std::holds_alternative<std::string>(a);
    const bool bText = std::holds_alternative<std::string>(b);
    if (aText != bText) return bText;
    if (aText) return std::get<std::string>(a) < std::get<std::string>(b);
    const auto asLong = [](const SavedKey& k) {
        if (const auto* i = std::get_if<std::int64_t>(&k)) return static_cast<long double>(*i);
        return static_cast<long double>(std::get<double>(k));
    };
    if (a.index() == b.index() && std::holds_alternative<std::int64_t>(a))
        return std::get<std::int64_t>(a) < std::get<std::int64_t>(b);
    return asLong(a) < asLong(b);
}

// A Lua string literal that reads back as exactly `text`: quotes, backslashes and control
// bytes are escaped (decimal escapes always take three digits, so a following digit cannot
// join them); other bytes, UTF-8 included, are kept as they are.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void AppendInteger(std::string& out, std::int64_t value) {
    // The literal -9223372036854775808 would read as a float; a hex literal wraps instead.
    if (value == std::numeric_limits<std::int64_t>::min())
        out += "0x8000000000000000";
    else
        out += std::to_string(value);
}

// Shortest text that reads back as the same double, always read as a float by Lua.
void AppendFloat(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "(0/0)";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "(1/0)" : "(-1/0)";
        return;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    out += digits;
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void AppendKey(std::string& out, const SavedKey& key) {
    out += '[';
    if (const auto* i = std::get_if<std::int64_t>(&key))
        AppendInteger(out, *i);
    else if (const auto* d = std::get_if<double>(&key))
        AppendFloat(out, *d);
    else
        AppendQuoted(out, std::get<std::string>(key));
    out += "]=";
}

void AppendScalar(std::string& out, const LuaValue& value) {
    if (const bool* b = std::get_if<bool>(&value.data))
        out += *b ? "true" : "false";
    else if (const std::int64_t* i = std::get_if<std::int64_t>(&value.data))
        AppendInteger(out, *i);
    else if (const double* d = std::get_if<double>(&value.data))
        AppendFloat(out, *d);
    else if (const std::string* s = std::get_if<std::string>(&value.data))
        AppendQuoted(out, *s);
    else
        out += "nil";
}

} // namespace

void AppendEntries(std::string& out, std::vector<SavedEntry>& entries, bool onePerLine) {
    std::sort(entries.begin(), entries.end(),
              [](const SavedEntry& a, const SavedEntry& b) { return KeyLess(a.key, b.key); });
    for (SavedEntry& entry : entries) {
        AppendKey(out, entry.key);
        if (entry.isTable) {
            out += '{';
            AppendEntries(out, entry.children, false);
            out += '}';
        } else {
            AppendScalar(out, entry.value);
        }
        out += onePerLine ? ",\n" : ",";
    }
}

} // namespace gloam::talkwork
