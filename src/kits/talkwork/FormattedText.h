// The formatted-text parse: a line's raw text with its markup resolved into plain text and
// the emphasis ranges that a UI may draw. [var=Name] shows a dialogue variable, [lua(code)]
// the value of a Lua expression, [em1]..[/em1] to [em4] mark emphasis in the master
// database's styles.
#pragma once

#include "host/GuiDraw.h"
#include "kits/talkwork/Conversation.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::talkwork {

class VariableStore;

struct Emphasis {
    std::size_t start = 0;  // byte offset in the plain text
    std::size_t length = 0; // bytes
    EmphasisSetting style;
};

struct FormattedText {
    std::string text; // plain text, markup resolved
    std::vector<Emphasis> emphases;
};

// The emphasis ranges as the GUI's styled stretches of the text, for a control to draw.
std::vector<GuiTextSpan> EmphasisSpans(const FormattedText& text);

// `store` may be null (tags that need it then give empty text).
FormattedText ParseFormattedText(std::string_view raw, std::span<const EmphasisSetting> emphases,
                                 VariableStore* store);

} // namespace gloam::talkwork
