// `gloam talk`: plays a conversation of the game's database in the terminal, reading the
// player's picks from standard input, so writers can try dialogue without the game.
#pragma once

#include <iosfwd>
#include <string>

namespace gloam {

struct TalkOptions {
    std::string gameDir;
    std::string conversation;
    std::string language; // empty: the database's default
};

// Exit code: 0 when the conversation ran to its end (or input ran out), 1 when it could not
// start.
int Talk(const TalkOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace gloam
