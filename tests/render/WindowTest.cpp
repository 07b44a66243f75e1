// The window's frame loop against the headless one: the GUI drawn between frames reads the
// controls' settings and must leave them as they were, so the menu's buttons do in a window
// exactly what they do headless.
#include "render/ShotSupport.h"

using namespace gloam::test;

namespace {

TEST(WindowTrace, TheMenusButtonsActInAWindowAsTheyDoHeadless) {
    TempDir d;
    // The language buttons call their list's operation through a binding; the quality
    // buttons answer the click themselves; then a level loads.
    const std::string in = Script(d, "menu.json",
                                  json::array({{{"at", 0.2}, {"click", "/Settings/Russian"}},
                                               {{"at", 0.4}, {"click", "/Settings/Low"}},
                                               {{"at", 0.6}, {"click", "/Settings/English"}},
                                               {{"at", 0.8}, {"load", "Range"}}}));
    const auto [run, play] = RunAndPlay(d, "--frames 70 --input " + in);
    const auto languages = std::count_if(run.begin(), run.end(), [](const std::string& l) {
        return l.find("\"talkwork.language\"") != std::string::npos;
    });
    EXPECT_GE(languages, 3) << "the start's language, Russian, then English again";
    EXPECT_EQ(run, play);
}

} // namespace
