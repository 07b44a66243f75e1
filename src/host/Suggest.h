// Closest valid names for a mistyped one, for "unknown ..." messages: a case-blind edit
// distance (insertions, deletions, substitutions and swaps of neighbours each cost one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gloam {

size_t EditDistance(std::string_view a, std::string_view b);

// The names within reach of `word` (a third of its length, at least one edit), closest first,
// at most `most`; a name that contains the word, or is contained in it, counts as close.
std::vector<std::string> ClosestNames(std::string_view word, const std::vector<std::string>& names,
                                      size_t most = 3);

// "; did you mean 'AnimationDoorScript'?" (or "'A' or 'B'"), or nothing when no name is close.
std::string DidYouMean(std::string_view word, const std::vector<std::string>& names);

// "A, B, C".
std::string Joined(const std::vector<std::string>& names);

} // namespace gloam
