// Checks on JSON text before it is parsed: the deepest nesting of lists and objects, found
// without recursion, so that files too deep to copy or print safely are refused unread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace gloam {

inline std::size_t JsonNestingDepth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace gloam
