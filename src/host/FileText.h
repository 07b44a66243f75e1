// Reading a whole file that content or the command line names: only a regular file is opened
// for reading (a FIFO would block the game, a device never ends) and only up to a size cap, so
// a huge file is refused with a message instead of exhausting memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace gloam {

// The most a content file (game.json, scenes, templates, databases) or an input script holds.
inline constexpr std::uintmax_t kMaxContentFileBytes = std::uintmax_t{16} << 20;

// Reads the file into text. False, with `why` saying what is wrong ("is not a regular file",
// "is 500 MB; ..."), when it is missing, not a regular file, larger than maxBytes or unreadable.
bool ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& text,
                   std::string& why);

// "16 MB", "300 KB", "12 bytes".
std::string ByteSizeText(std::uintmax_t bytes);

} // namespace gloam
