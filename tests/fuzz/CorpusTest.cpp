// Every input kept in the fuzz corpus (seeds from the bundled game and every input a fuzzer
// once failed on) runs through its target again: none may crash, hang or throw.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gloam::fuzz {
namespace {

namespace fs = std::filesystem;

class Corpus : public testing::TestWithParam<Target> {};

} // namespace

// Test names and failure messages show the target by name.
void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

namespace {

TEST_P(Corpus, EveryKeptInputRunsThroughItsTarget) {
    const Target& t = GetParam();
    const fs::path dir = fs::path(GLOAM_CORPUS_DIR) / t.name;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus for " << t.name;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty()) << dir;
    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Corpus, testing::ValuesIn(Targets()),
                         [](const testing::TestParamInfo<Target>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace gloam::fuzz
