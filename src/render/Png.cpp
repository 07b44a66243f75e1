// stb's PNG writer and reader.
#include "render/Png.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace gloam::render {

// Writes images as four-channel PNG and reads them back as such. WritePng refuses an image whose
// byte count isn't width times height times four, since the library would otherwise read beyond
// the pixels, and leaves the reason in the error string.
bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "the frame to write is empty";
        return false;
    }
    if (!stbi_write_png(file.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4)) {
        error = "can't write the picture '" + file.string() + "'";
        return false;
    }
    return true;
}

std::optional<Image> ReadPng(const std::filesystem::path& file) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!data) return std::nullopt;
    // Copied before the library's buffer is freed. The size follows the four channels asked for,
    // not the n found in the file.
    Image img{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
    stbi_image_free(data);
    return img;
}

} // namespace gloam::render
