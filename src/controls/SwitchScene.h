// A small panel at the top centre of the screen that steps through a fixed list of scenes:
// the loaded scene's name and description, a left arrow to the previous scene and a right
// arrow to the next, both wrapping round. Drawn with the immediate-mode GUI; no state is kept
// between passes.
#pragma once

#include "host/World.h"

#include <string>
#include <vector>

namespace gloam {

class SwitchScene : public Behaviour {
    GLOAM_COMPONENT(SwitchScene)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    struct Entry {
        SceneName scene; // compared exactly with the loaded scene's name
        std::string description;
        void Visit(SettingsVisitor& v);
    };

    std::vector<Entry> scenes;
    const Asset* left = nullptr;  // texture of the previous arrow
    const Asset* right = nullptr; // texture of the next arrow

    void Visit(SettingsVisitor& v) override;
    void OnGUI() override;

private:
    // Reserves a 50 × 50 arrow, tinted green under the pointer; answers whether it was clicked.
    bool Arrow(Gui& gui, const Asset* texture);
};

} // namespace gloam
