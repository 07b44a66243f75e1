// PNG files of frames (stb_image_write), and reading them back for checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gloam::render {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top first
};

bool WritePng(const std::filesystem::path& file, const Image& image, std::string& error);
std::optional<Image> ReadPng(const std::filesystem::path& file);

} // namespace gloam::render
