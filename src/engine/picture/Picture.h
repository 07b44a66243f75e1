// Picture files as the game draws them: PNG or JPEG, recognised by their first bytes whatever
// the file is named, decoded to RGBA within limits checked before any pixel is decoded (file
// size, width and height, and so the decoded size). A file that breaks a limit, is damaged or
// is of another format is refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gloam {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows top first
};

struct PictureLimits {
    std::size_t maxFileBytes = std::size_t{16} << 20;
    int maxSide = 4096;
};

// Decodes the bytes of a PNG or JPEG file; false with `why` ("the picture is damaged (...)",
// "... is not a PNG or JPEG picture", "the picture is 5000 x 10 pixels; ...") otherwise.
bool DecodePicture(const std::uint8_t* data, std::size_t size, Picture& out, std::string& why,
                   const PictureLimits& limits = {});
// Reads and decodes a picture file (see DecodePicture); `why` also names a missing file.
bool ReadPicture(const std::string& file, Picture& out, std::string& why,
                 const PictureLimits& limits = {});

} // namespace gloam
