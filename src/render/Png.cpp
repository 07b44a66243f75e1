// stb's PNG writer and reader.
#include "render/Png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace gloam::render {

bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "the frame to write is empty";
        return false;
    }
    // Encoded in memory, then written and closed with every step checked: a full disk fails
    // the write (or the close) instead of leaving an empty file behind a success.
    std::vector<unsigned char> png;
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        bytes->insert(bytes->end(), static_cast<unsigned char*>(data),
                      static_cast<unsigned char*>(data) + size);
    };
    if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        error = "can't encode the picture '" + file.string() + "'";
        return false;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    bool ok = out != nullptr;
    if (ok) ok = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        error = "can't write the picture '" + file.string() + "' (" + std::strerror(errno) + ")";
        // What was written of it is no picture; a device or pipe named as the output is left.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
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
