// Resolving the markup of dialogue text.
#include "kits/talkwork/FormattedText.h"

#include "kits/talkwork/VariableStore.h"

#include <cmath>
#include <cstdio>

namespace gloam::talkwork {
namespace {

// Resolves the markup of a dialogue line in one pass from left to right. ParseFormattedText copies
// plain characters, replaces variable and Lua tags by the text of their values, and records
// emphasis ranges as offsets into the output built so far. A tag that is malformed or not closed
// stays in the text as written. Inserted values are not scanned for tags again.
std::string ValueText(const LuaValue& value) {
    if (value.IsText()) return value.AsText();
    if (value.IsBool()) return value.AsBool() ? "true" : "false";
    if (value.IsInteger()) return std::to_string(std::get<std::int64_t>(value.data));
    if (value.IsNumber()) {
        const double d = value.AsNumber();
        // Whole numbers below 1e15 are written without fraction or exponent, so 3.0 gives "3".
        // Others keep up to 14 significant digits: 2.5 gives "2.5".
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return std::to_string(static_cast<long long>(d));
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.14g", d);
        return buf;
    }
    return {};
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// The end of a [lua(...)] tag: the ")]" that closes the balanced parenthesis, skipping
// Lua strings, so that code holding ")]" in a string or a call still parses.
std::size_t LuaTagEnd(std::string_view raw, std::size_t codeStart) {
    // The depth starts at 1 because codeStart lies behind the opening parenthesis. In [lua(f(1))]
    // it rises to 2 at "f(", and the last parenthesis brings it to 0.
    int depth = 1;
    for (std::size_t i = codeStart; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"' || c == '\'') {
            // A backslash also skips the character after it, so an escaped quote does not end the
            // string.
            for (++i; i < raw.size() && raw[i] != c; ++i)
                if (raw[i] == '\\') ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1 < raw.size() && raw[i + 1] == ']' ? i : std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

} // namespace

FormattedText ParseFormattedText(std::string_view raw, std::span<const EmphasisSetting> emphases,
                                 VariableStore* store) {
    FormattedText out;
    // Open emphasis starts per style, [em1] being index 0.
    std::size_t openAt[4];
    // An entry of openAt has a meaning only while its flag here is set.
    bool open[4] = {};
    // An emphasis that ends here: from where it opened to the text so far.
    const auto closeEmphasis = [&](int n) {
        Emphasis e;
        e.start = openAt[n];
        e.length = out.text.size() - openAt[n];
        // A style number beyond the given settings keeps the default style.
        if (static_cast<std::size_t>(n) < emphases.size()) e.style = emphases[n];
        out.emphases.push_back(e);
    };
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] != '[') {
            out.text += raw[i++];
            continue;
        }
        if (StartsWith(raw, i, "[var=")) {
            const std::size_t end = raw.find(']', i);
            if (end != std::string_view::npos) {
                const std::string_view name = raw.substr(i + 5, end - i - 5);
                if (store) out.text += ValueText(store->GetVariable(name));
                i = end + 1;
                continue;
            }
        } else if (StartsWith(raw, i, "[lua(")) {
            const std::size_t end = LuaTagEnd(raw, i + 5);
            if (end != std::string_view::npos) {
                if (store)
                    if (auto value = store->Evaluate(raw.substr(i + 5, end - i - 5), "[lua] tag"))
                        out.text += ValueText(*value);
                // end is at the closing parenthesis, so 2 steps over ")]".
                i = end + 2;
                continue;
            }
        } else if (i + 4 < raw.size() && StartsWith(raw, i, "[em") && raw[i + 3] >= '1' &&
                   raw[i + 3] <= '4' && raw[i + 4] == ']') {
            const int n = raw[i + 3] - '1';
            open[n] = true;
            // The offset counts output bytes: "a[em1]bc[/em1]" gives start 1 and length 2. Opening
            // a style again before it is closed moves its start.
            openAt[n] = out.text.size();
            i += 5;
            continue;
        } else if (i + 5 < raw.size() && StartsWith(raw, i, "[/em") && raw[i + 4] >= '1' &&
                   raw[i + 4] <= '4' && raw[i + 5] == ']') {
            const int n = raw[i + 4] - '1';
            // A closing tag without an opening one is dropped from the text.
            if (open[n]) {
                closeEmphasis(n);
                open[n] = false;
            }
            i += 6;
            continue;
        }
        // Reached when no tag matched: the bracket is copied and the scan goes on behind it.
        out.text += raw[i++];
    }
    // An emphasis left open runs to the end of the text.
    for (int n = 0; n < 4; ++n)
        if (open[n]) closeEmphasis(n);
    return out;
}

std::vector<GuiTextSpan> EmphasisSpans(const FormattedText& text) {
    std::vector<GuiTextSpan> spans;
    for (const Emphasis& e : text.emphases)
        spans.push_back(
            {e.start, e.length,
             GuiColor{e.style.color.r, e.style.color.g, e.style.color.b, e.style.color.a},
             e.style.bold, e.style.italic, e.style.underline});
    return spans;
}

} // namespace gloam::talkwork
