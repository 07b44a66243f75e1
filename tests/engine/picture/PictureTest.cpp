// Picture files as the game reads them: PNGs of every layout decode to RGBA; files of other
// formats (whatever their name), damaged ones, and ones whose size or compressed data would
// blow up are refused or read within bounds.
#include "engine/picture/Picture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace gloam {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A PNG of the given layout made by libpng's writer.
std::vector<std::uint8_t> Png(int w, int h, png_uint_32 format,
                              const std::vector<std::uint8_t>& px) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// Appends a chunk with a right CRC.
void AddChunk(std::vector<std::uint8_t>& png, const char* type,
              const std::vector<std::uint8_t>& data) {
    const auto put32 = [&png](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(
        crc32(0, png.data() + start, static_cast<unsigned>(png.size() - start))));
}

TEST(Picture, PngsOfEveryLayoutDecodeToRgba) {
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
    Picture picture;
    std::string why;
    const auto colour = Png(3, 1, PNG_FORMAT_RGBA, rgba);
    ASSERT_TRUE(DecodePicture(colour.data(), colour.size(), picture, why)) << why;
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.rgba, rgba);

    // 16-bit grey, the layout that crashed the old decoder, reads as 8-bit RGBA.
    const std::vector<std::uint8_t> grey16 = {0xff, 0xff, 0x80, 0x00};
    const auto deep = Png(2, 1, PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_LINEAR, grey16);
    ASSERT_TRUE(DecodePicture(deep.data(), deep.size(), picture, why)) << why;
    ASSERT_EQ(picture.rgba.size(), 8u);
    EXPECT_EQ(picture.rgba[0], 255);
    EXPECT_EQ(picture.rgba[3], 255);
}

// A JPEG of one flat colour made by libjpeg's encoder.
std::vector<std::uint8_t> Jpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(w);
    encoder.image_height = static_cast<JDIMENSION>(h);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 95, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    std::vector<std::uint8_t> row;
    for (int x = 0; x < w; ++x)
        row.insert(row.end(), {r, g, b});
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

TEST(Picture, JpegsDecodeToOpaqueRgbaAndCutOnesAreRefused) {
    const auto jpeg = Jpeg(16, 8, 200, 40, 90);
    Picture picture;
    std::string why;
    ASSERT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), picture, why)) << why;
    EXPECT_EQ(picture.width, 16);
    EXPECT_EQ(picture.height, 8);
    ASSERT_EQ(picture.rgba.size(), 16u * 8 * 4);
    EXPECT_NEAR(picture.rgba[0], 200, 6);
    EXPECT_NEAR(picture.rgba[1], 40, 6);
    EXPECT_NEAR(picture.rgba[2], 90, 6);
    EXPECT_EQ(picture.rgba[3], 255);
    EXPECT_FALSE(DecodePicture(jpeg.data(), 20, picture, why));
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
}

TEST(Picture, OtherFormatsDamagedFilesAndHugeSizesAreRefusedWithTheReason) {
    auto good = Png(2, 2, PNG_FORMAT_RGB, std::vector<std::uint8_t>(12, 7));
    auto damaged = good;
    damaged[damaged.size() - 20] ^= 0xff; // inside the pixel data: its CRC no longer holds
    // A PNG header claiming 8000 x 8000 pixels behind a few bytes.
    std::vector<std::uint8_t> huge(good.begin(), good.begin() + 33);
    huge[16 + 2] = 0x1f, huge[16 + 3] = 0x40, huge[20 + 2] = 0x1f, huge[20 + 3] = 0x40;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"a 16-bit PGM named as a PNG",
         Bytes(std::string("P5\n2048 2048\n65535\n") + std::string(64, '\x01')), "not a picture"},
        {"a GIF", Bytes("GIF89a\x01\x00\x01\x00"), "not a picture"},
        {"a Radiance HDR", Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "not a picture"},
        {"a PNG cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "damaged"},
        {"a PNG with a bad checksum", damaged, "damaged"},
        {"a PNG claiming 8000 x 8000 pixels", huge, "8000 x 8000 pixels; at most 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture;
        std::string why;
        EXPECT_FALSE(DecodePicture(c.bytes.data(), c.bytes.size(), picture, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(picture.rgba.empty());
    }
}

// A 1 x 1 PNG followed by megabytes of compressed zeros in more image data: only the row the
// picture has is inflated, not the rest (which an eager decoder inflated to gigabytes).
TEST(Picture, CompressedDataPastThePixelsIsNotInflated) {
    auto png = Png(1, 1, PNG_FORMAT_RGBA, {1, 2, 3, 4});
    const std::vector<std::uint8_t> end(png.end() - 12, png.end());
    png.resize(png.size() - 12);
    std::vector<std::uint8_t> zeros(std::size_t{4} << 20, 0);
    uLongf packedSize = compressBound(static_cast<uLong>(zeros.size()));
    std::vector<std::uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, zeros.data(), static_cast<uLong>(zeros.size())),
              Z_OK);
    packed.resize(packedSize);
    for (int i = 0; i < 16; ++i)
        AddChunk(png, "IDAT", packed);
    png.insert(png.end(), end.begin(), end.end());
    Picture picture;
    std::string why;
    ASSERT_TRUE(DecodePicture(png.data(), png.size(), picture, why)) << why;
    EXPECT_EQ(picture.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

} // namespace
} // namespace gloam
