// Fuzz targets: each takes one input (the bytes of one file or value the game reads from
// outside) and runs it through the real engine as the game would. A target returns normally
// for every input; a crash, a sanitizer report, an escaped exception or a hang is a fault.
// The same targets serve libFuzzer (fuzz preset) and the corpus replay test of the suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gloam::fuzz {

using TargetFn = void (*)(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    TargetFn run;
    // What the input is, for `scripts/fuzz` and failure messages.
    const char* what;
};

const std::vector<Target>& Targets();
const Target* FindTarget(std::string_view name);

} // namespace gloam::fuzz
