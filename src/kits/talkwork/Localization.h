// Talkwork's current language and text lookup, as the kit's users see them.
//
// The current language is a code such as "en" or "ru" ("" means each table's default, its
// first column). Conversations and text tables follow it. It belongs to the world: it lasts
// across scene loads, the serving TalkworkController sets it from its display settings when
// it wakes, and whoever changes it calls SetCurrentLanguage, which traces
// `talkwork.language` {"language": code} and tells every LanguageWatch.
//
// Text tables are the game.json "lexicons" assets; GetLexicon reads one at first use and
// keeps it for the world's life.
#pragma once

#include "kits/talkwork/Lexicon.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace gloam {
class World;
struct Asset;
} // namespace gloam

namespace gloam::talkwork {

const std::string& CurrentLanguage(World& world);
// Sets the code; when it differs from the current one, traces it and then runs every
// watch's callback, in the order they were attached.
void SetCurrentLanguage(World& world, std::string_view code);

// A callback run after each change of the current language, from Attach until Detach (or
// the watch's end). A component keeps one as a member; it detaches itself when destroyed.
// A watch must not outlive its world (a component's member never does).
class LanguageWatch {
public:
    using Callback = std::function<void(const std::string& code)>;
    LanguageWatch() = default;
    LanguageWatch(const LanguageWatch&) = delete;
    LanguageWatch& operator=(const LanguageWatch&) = delete;
    ~LanguageWatch() { Detach(); }
    void Attach(World& world, Callback callback);
    void Detach();
    bool attached() const { return world_ != nullptr; }

private:
    World* world_ = nullptr;
    uint64_t id_ = 0;
};

// The Lexicon of a game.json lexicon asset, read from its file at first use and kept;
// nullptr for no asset, or when the file does not load (its problems are logged once, as
// errors). The Lexicon's name is the asset's name.
const Lexicon* GetLexicon(World& world, const Asset* asset);

// Whether a text missing in the current language falls back to the table's first column:
// the serving controller's display settings say (true when no controller is set up).
bool UseDefaultForUndefined(World& world);

// The field's text in the current language, with the fallback rule above. In the pseudo
// language every table answers with the pseudo form of its first column.
std::string GetText(World& world, const Lexicon& lexicon, std::string_view field);

// The testers' pseudo language: every lexicon text shows accented and about 40 % longer, so
// a text that shows plain did not come from a lexicon, and one that is cut off will not fit
// a longer translation. Picked like any language (SetLanguage "qps-ploc").
inline constexpr const char* kPseudoLanguage = "qps-ploc";
// "Open" -> "Öpéñ··": letters accented, markup ([em1], [var=X]) left alone, then padded with
// middle dots to 140 % of its length in characters.
std::string PseudoText(std::string_view text);

// The language code of the machine's locale (LC_ALL, LC_MESSAGES, LANG): "ru" for
// "ru_RU.UTF-8"; "en" when none is set or it is "C" or "POSIX".
std::string SystemLanguage();

} // namespace gloam::talkwork
