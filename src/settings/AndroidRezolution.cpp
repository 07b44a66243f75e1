// The resolution cap for large screens.
#include "settings/AndroidRezolution.h"

#include "host/World.h"

namespace gloam {

void AndroidRezolution::Visit(SettingsVisitor& v) {
    v("rez", rez,
      {"the screen resolution text built when the component starts; any value set in the scene is "
       "overwritten"});
}

void AndroidRezolution::Start() {
    // Two reads of the screen, width then height, as plain decimal numbers.
    rez = std::to_string(world().screen().width) + "x";
    rez += std::to_string(world().screen().height);
    if (rez == "1920x1080" || rez == "1920x1200" || rez == "2560x1440")
        world().app().SetResolution(1280, 800, true, 60);
    if (rez == "1600x1200" || rez == "2048x1536") world().app().SetResolution(1400, 1050, true, 60);
}

} // namespace gloam
