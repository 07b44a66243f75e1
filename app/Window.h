// The commands that draw: `gloam play` (a window with sound and controls) and `gloam shot`
// (one frame rendered without any display, written as a PNG).
#pragma once

#include "Session.h"

namespace gloam {

struct DrawOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool debug = false;
    bool stats = false; // print each drawing pass's time
    std::string out;    // shot: the PNG to write
};

int Play(const RunOptions& run, const DrawOptions& draw);
int Shot(const RunOptions& run, const DrawOptions& draw);

} // namespace gloam
