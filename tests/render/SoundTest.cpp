// The bundled game's clips as the window's sound reads them: every file game.json names is an
// audible PCM WAV that OpenAL can take; broken files are refused.
#include "render/Sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// Drives ReadWav from both sides: over the clips listed in the source tree's content folder, and
// over malformed files written under the build folder. Only the first test looks at the decoded
// samples; the second goes by the return value alone.
const std::string kContent = std::string(GLOAM_SOURCE_DIR) + "/content";

TEST(Sound, EveryBundledClipIsAnAudiblePcmWav) {
    const auto game = nlohmann::json::parse(std::ifstream(kContent + "/game.json"));
    int files = 0;
    for (const auto& [name, clip] : game["assets"]["audio"].items()) {
        // Entries without a file are not counted, so the minimum at the end is a number of clips
        // actually decoded.
        if (!clip.contains("file")) continue;
        ++files;
        gloam::render::WavData wav;
        ASSERT_TRUE(gloam::render::ReadWav(kContent + "/" + clip["file"].get<std::string>(), wav))
            << name;
        EXPECT_EQ(wav.channels, 1) << name;
        EXPECT_GT(wav.samples.size(), 0u) << name;
        int peak = 0;
        // As an int, the sample -32768 has the magnitude 32768, which int16_t cannot hold.
        for (int16_t s : wav.samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 3000) << name << " is silent";
    }
    EXPECT_GE(files, 19) << "doors, gates, shots, impacts, pain, the ghoul and the hum";
}

TEST(Sound, FilesThatAreNotPcmWavAreRefused) {
    const std::string dir = std::string(GLOAM_BINARY_DIR) + "/sound-test";
    std::filesystem::create_directories(dir);
    // The cut file needs its explicit length of 16, or the string would end at the first zero
    // byte. Its header announces 0x24 = 36 further bytes, but only 8 follow.
    const std::pair<const char*, std::string> cases[] = {
        {"empty.wav", ""},
        {"text.wav", "just some text, not a RIFF file"},
        {"cut.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)},
    };
    for (const auto& [file, bytes] : cases) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before ReadWav opens the file.
        std::ofstream(dir + "/" + file, std::ios::binary) << bytes;
        gloam::render::WavData wav;
        EXPECT_FALSE(gloam::render::ReadWav(dir + "/" + file, wav)) << file;
    }
}

} // namespace
