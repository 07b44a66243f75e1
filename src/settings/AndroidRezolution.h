// Lowers the resolution of large screens when it starts: the screen's size as a text
// ("1920x1080", width first) picks 1280 x 800 for 1920x1080, 1920x1200 and 2560x1440, and
// 1400 x 1050 for 1600x1200 and 2048x1536, full screen at 60 Hz; any other size is kept.
#pragma once

#include "host/Object.h"

#include <string>

namespace gloam {

class AndroidRezolution : public Behaviour {
    GLOAM_COMPONENT(AndroidRezolution)
public:
    // The screen's size text, rebuilt at every start; a scene's value is overwritten.
    std::string rez;

    void Visit(SettingsVisitor& v) override;
    void Start() override;
};

} // namespace gloam
