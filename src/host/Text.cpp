// Message texts built from pieces (see Text.h).
#include "host/Text.h"

namespace gloam {

std::string Concat(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string text;
    text.reserve(size);
    for (std::string_view p : parts)
        text += p;
    return text;
}

} // namespace gloam
