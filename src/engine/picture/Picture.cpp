// The picture reader. libpng and libjpeg report errors through callbacks that jump back to the
// decoding function: every C++ object those functions own is made before the jump target is
// set, so none is skipped by the jump.
#include "engine/picture/Picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

#if GLOAM_PICTURE_STB
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#else
#include <jpeglib.h>
#include <png.h>
#endif

namespace gloam {
namespace {

// Reads a PNG or JPEG file into rows of 8-bit RGBA, or says in a sentence why it will not.
// ReadPicture checks the file and loads it whole; DecodePicture then picks the format by its
// leading bytes and hands over to libpng and libjpeg, or to stb_image when GLOAM_PICTURE_STB is
// set. Sizes are held to the limits before pixel memory is taken. In the library decoders a shared
// Failure record carries the message from the error callback, across the jump, to the one place
// that cleans up and fills in the reason.
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Largest ancillary chunk (text, colour profile) decompressed, and the most chunks kept.
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 20;
constexpr int kMaxChunks = 1000;
// Scans of a progressive JPEG: each rereads the whole picture, so a file of many tiny ones
// costs time out of all proportion to its size.
constexpr int kMaxJpegScans = 100;

// The length is tested first, so a short or empty input is never read past its end.
bool IsPng(const std::uint8_t* data, std::size_t size) {
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, 8) == 0;
}

// The start-of-image marker FF D8, then the FF that opens the next marker.
bool IsJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::string SizeProblem(long w, long h, int maxSide) {
    return "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
           std::to_string(maxSide) + " a side is drawn";
}

#if !GLOAM_PICTURE_STB

// Filled by the error callbacks and read after the jump. The buffer holds at least JMSG_LENGTH_MAX
// characters because libjpeg's format_message writes up to that many. With tooLarge set, the
// message is shown as it stands instead of being wrapped as damage.
struct Failure {
    char message[JMSG_LENGTH_MAX > 200 ? JMSG_LENGTH_MAX : 200] = {};
    bool tooLarge = false;
};

// A borrowed view of the file's bytes with a read position; `at` never passes `size`, which
// PngRead relies on.
struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// Compares with what is left instead of adding to the position, so a huge n cannot overflow the
// sum. With size 100 and at 90, a request for 20 exceeds the 10 left and ends in png_error, which
// does not return.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

// libpng requires that its error handler never returns. The text is copied first, since the jump
// abandons the frames below DecodePng.
void PngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped: libpng carries on after them, and without a handler it would print them.
void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
               Picture& out, std::string& why) {
    Failure failure;
    PngSource source{data, size, 0};
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info covers both failed creations, as the second is not tried without the first. This
    // runs before the jump target is set, so it returns directly.
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "not enough memory to read the picture";
        return false;
    }
    // Errors raised from here on land here a second time, with setjmp returning nonzero. The
    // partly filled picture is emptied so that the caller never sees half of one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out = Picture{};
        why = failure.tooLarge ? std::string(failure.message)
                               : std::string("the picture is damaged (") + failure.message + ")";
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    png_set_user_limits(png, static_cast<png_uint_32>(limits.maxSide),
                        static_cast<png_uint_32>(limits.maxSide));
    // Both caps must be in place before png_read_info, which already reads the chunks ahead of the
    // pixels.
    png_set_chunk_cache_max(png, kMaxChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > static_cast<png_uint_32>(limits.maxSide) ||
        h > static_cast<png_uint_32>(limits.maxSide)) {
        failure.tooLarge = true;
        std::snprintf(failure.message, sizeof failure.message, "%s",
                      SizeProblem(w, h, limits.maxSide).c_str());
        png_longjmp(png, 1);
    }
    // The settings below turn each colour type into four 8-bit channels. An 8-bit grey picture
    // goes from 1 channel to 3 by png_set_gray_to_rgb and to 4 by the filler; a palette with
    // transparency becomes RGB and takes its alpha from tRNS, so it gets no filler.
    const int depth = png_get_bit_depth(png, info), colour = png_get_color_type(png, info);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency) png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Opaque alpha is added only where neither the colour type nor a tRNS chunk supplies one.
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Like the conversions above, this has to be asked for before png_read_update_info, which
    // fixes the output layout.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below lie w * 4 bytes apart, so a longer row would write over the next one
    // and past the buffer at the last.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4)
        png_error(png, "its pixels do not come out as RGBA");
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    rows.resize(h);
    // libpng writes straight into the picture: at width 100, row 2 starts at byte 800.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out.rgba.data() + static_cast<std::size_t>(y) * w * 4;
    // Only the rows are read: compressed data past them (and the chunks after them) is left.
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The manager must stay the first member: the callbacks get a pointer to it and cast that back to
// the whole struct.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    Failure failure;
};

// Replaces libjpeg's own handler, which would end the process. It must not return either.
void JpegExit(j_common_ptr common) {
    auto* error = reinterpret_cast<JpegFailure*>(common->err);
    (*common->err->format_message)(common, error->failure.message);
    std::longjmp(error->jump, 1);
}

// Drops warnings and trace messages, so damage that libjpeg can work around does not fail the
// decode.
void JpegMessage(j_common_ptr, int) {}

// libjpeg calls this as decoding advances, which makes it a place to stop a long run: scan 100
// still passes, scan 101 jumps out.
void JpegProgress(j_common_ptr common) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
    if (decoder->input_scan_number > kMaxJpegScans) {
        auto* error = reinterpret_cast<JpegFailure*>(common->err);
        std::snprintf(error->failure.message, sizeof error->failure.message,
                      "more than %d progressive scans", kMaxJpegScans);
        std::longjmp(error->jump, 1);
    }
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                Picture& out, std::string& why) {
    jpeg_decompress_struct decoder{};
    JpegFailure error{};
    jpeg_progress_mgr progress{};
    std::vector<std::uint8_t> row;
    decoder.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegExit;
    error.manager.emit_message = JpegMessage;
    // Set before the decoder is created, so errors in creation land here too. The zeroed struct
    // lets jpeg_destroy_decompress find no memory manager and do nothing in that case.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&decoder);
        out = Picture{};
        why = error.failure.tooLarge
                  ? std::string(error.failure.message)
                  : std::string("the picture is damaged (") + error.failure.message + ")";
        return false;
    }
    // Creation clears the struct apart from a few fields such as err, so the memory limit and the
    // progress monitor can only be set after it.
    jpeg_create_decompress(&decoder);
    decoder.mem->max_memory_to_use = std::size_t{256} << 20;
    progress.progress_monitor = JpegProgress;
    decoder.progress = &progress;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);
    const long w = decoder.image_width, h = decoder.image_height;
    if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide) {
        error.failure.tooLarge = true;
        std::snprintf(error.failure.message, sizeof error.failure.message, "%s",
                      SizeProblem(w, h, limits.maxSide).c_str());
        std::longjmp(error.jump, 1);
    }
    // Has to follow jpeg_read_header, which sets the default. Grey and YCbCr pictures are
    // converted; for a conversion libjpeg lacks, such as from CMYK, it raises an error.
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    // The row buffer is sized for w * 3 bytes and the picture for w x h, so other output
    // dimensions must not reach the loop.
    if (decoder.output_components != 3 || static_cast<long>(decoder.output_width) != w ||
        static_cast<long>(decoder.output_height) != h) {
        std::snprintf(error.failure.message, sizeof error.failure.message,
                      "its pixels do not come out as RGB");
        std::longjmp(error.jump, 1);
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    row.resize(static_cast<std::size_t>(w) * 3);
    while (decoder.output_scanline < decoder.output_height) {
        // Taken before the read, which moves output_scanline on by one.
        const std::size_t y = decoder.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&decoder, rows, 1) != 1) {
            std::snprintf(error.failure.message, sizeof error.failure.message,
                          "the file ends early");
            std::longjmp(error.jump, 1);
        }
        std::uint8_t* target = out.rgba.data() + y * static_cast<std::size_t>(w) * 4;
        // Spreads 3 bytes to 4 with opaque alpha: pixel 5 goes from row bytes 15..17 to target
        // bytes 20..22, and byte 23 becomes 0xff.
        for (long x = 0; x < w; ++x) {
            target[x * 4 + 0] = row[x * 3 + 0];
            target[x * 4 + 1] = row[x * 3 + 1];
            target[x * 4 + 2] = row[x * 3 + 2];
            target[x * 4 + 3] = 0xff;
        }
    }
    // Aborting instead of finishing leaves whatever follows the last row unread; all rows are
    // already copied.
    jpeg_abort_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return true;
}

#else

// The stb_image path has no jumps: each call reports failure by its result, and
// stbi_failure_reason gives the text.
bool DecodeWithStb(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                   Picture& out, std::string& why) {
    int w = 0, h = 0, n = 0;
    const int length = static_cast<int>(size);
    // Reads only the header, so the size is refused before the pixels are allocated.
    if (!stbi_info_from_memory(data, length, &w, &h, &n)) {
        why = std::string("the picture is damaged (") + stbi_failure_reason() + ")";
        return false;
    }
    if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide) {
        why = SizeProblem(w, h, limits.maxSide);
        return false;
    }
    // stb_image would cut these down to 8 bits silently; here they are refused, while the libpng
    // path strips them.
    if (stbi_is_16_bit_from_memory(data, length)) {
        why = "the picture has 16 bits a channel; save it with 8";
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds; n still receives the file's own channel
    // count.
    unsigned char* pixels = stbi_load_from_memory(data, length, &w, &h, &n, 4);
    if (pixels == nullptr) {
        why = std::string("the picture is damaged (") + stbi_failure_reason() + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    // The buffer belongs to stb_image's allocator, so it is copied out and released here.
    stbi_image_free(pixels);
    return true;
}

#endif

} // namespace

// `out` is emptied first, so a refusal at any check leaves no earlier picture in it.
bool DecodePicture(const std::uint8_t* data, std::size_t size, Picture& out, std::string& why,
                   const PictureLimits& limits) {
    out = Picture{};
    if (size > limits.maxFileBytes) {
        why = "the file is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MB";
        return false;
    }
    const bool png = IsPng(data, size), jpeg = IsJpeg(data, size);
    if (!png && !jpeg) {
        why = "not a picture the game reads (only PNG and JPEG files are, whatever their name)";
        return false;
    }
    // A PNG's size stands in its first chunk: refused before anything else of it is read.
    if (png && size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        // PNG numbers are big-endian: bytes 00 00 04 00 give 1024. The 8-byte signature and the
        // 4-byte chunk length put the name at 12, the width at 16 and the height at 20, hence the
        // 24 bytes needed.
        const auto big = [data](std::size_t at) {
            return static_cast<long>(data[at]) << 24 | static_cast<long>(data[at + 1]) << 16 |
                   static_cast<long>(data[at + 2]) << 8 | static_cast<long>(data[at + 3]);
        };
        const long w = big(16), h = big(20);
        if (w <= 0 || h <= 0 || w > limits.maxSide || h > limits.maxSide) {
            why = SizeProblem(w, h, limits.maxSide);
            return false;
        }
    }
#if GLOAM_PICTURE_STB
    return DecodeWithStb(data, size, limits, out, why);
#else
    return png ? DecodePng(data, size, limits, out, why) : DecodeJpeg(data, size, limits, out, why);
#endif
}

// Looks at the file before opening it: a directory or a pipe is turned away, and the size is
// checked before that much memory is taken.
bool ReadPicture(const std::string& file, Picture& out, std::string& why,
                 const PictureLimits& limits) {
    out = Picture{};
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        why = "the file does not exist";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "is not a regular file";
        return false;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > limits.maxFileBytes) {
        why = "the file is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MB";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::ifstream in(file, std::ios::binary);
    // Reading fewer bytes than stat reported counts as a failure, as when the file shrinks in
    // between. An empty file reads zero bytes and is then refused by DecodePicture for lacking a
    // signature.
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        why = "the file cannot be read";
        return false;
    }
    return DecodePicture(bytes.data(), bytes.size(), out, why, limits);
}

} // namespace gloam
