// The libFuzzer entry point for one target, chosen at build time (GLOAM_FUZZ_TARGET).
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const gloam::fuzz::Target* target = [] {
        const gloam::fuzz::Target* t = gloam::fuzz::FindTarget(GLOAM_FUZZ_TARGET);
        if (!t) {
            std::fprintf(stderr, "no fuzz target named %s\n", GLOAM_FUZZ_TARGET);
            std::abort();
        }
        return t;
    }();
    target->run(data, size);
    return 0;
}
