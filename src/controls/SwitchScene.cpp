// The panel's passes: find the current entry, lay out name, arrows and description, and load
// the neighbour an arrow names.
#include "controls/SwitchScene.h"

#include <string>

namespace gloam {

void SwitchScene::Entry::Visit(SettingsVisitor& v) {
    v("scene", scene,
      {"the scene's name, as the engine's scene loading knows it; compared exactly "
       "(case-sensitive, character by character) with the name of the loaded scene"});
    v("description", description, {"a line shown under the name"});
}

void SwitchScene::Visit(SettingsVisitor& v) {
    v("scenes", scenes, {"the scenes to step through, in order"});
    v.Describe({"picture of the button that steps back; none: a text arrow"});
    v.AssetField("left", left, AssetKind::Texture);
    v.Describe({"picture of the button that steps on; none: a text arrow"});
    v.AssetField("right", right, AssetKind::Texture);
}

bool SwitchScene::Arrow(Gui& gui, const Asset* texture) {
    const GuiRect r = gui.GetRect(50, 50);
    const Vec2 p = gui.event().mousePosition;
    gui.color = r.Contains(p.x, p.y) ? Color{0, 1, 0, 1} : Color{1, 1, 1, 1};
    const bool clicked = gui.Button(r, texture, gui.skin.label);
    gui.color = Color{1, 1, 1, 1};
    return clicked;
}

void SwitchScene::OnGUI() {
    Gui& gui = world().gui();
    const std::string loaded = world().scenes().ActiveSceneName();
    // The first entry naming the loaded scene. The panel expects the scene to be listed; when
    // it is not (or the list is empty) it still draws, empty, and its arrows load nothing.
    int current = -1;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].scene == loaded) {
            current = static_cast<int>(i);
            break;
        }
    const Entry none;
    const Entry& entry = current >= 0 ? scenes[current] : none;
    const int count = static_cast<int>(scenes.size());

    gui.BeginArea({gui.screenWidth() * 0.5f - 200, 5, 400, 100}, "", gui.skin.box);
    gui.Label(entry.scene);
    gui.BeginHorizontal();
    if (Arrow(gui, left) && current >= 0) {
        const int target = current == 0 ? count - 1 : current - 1;
        world().scenes().LoadSceneAsync(scenes[target].scene, this);
    }
    gui.Label(entry.description, gui.skin.label.WithAlignment(GuiAlign::LowerCenter));
    if (Arrow(gui, right) && current >= 0) {
        const int target = current < count - 1 ? current + 1 : 0;
        LogInfo(std::to_string(target));
        world().scenes().LoadSceneAsync(scenes[target].scene, this);
    }
    gui.EndHorizontal();
    gui.EndArea();
}

} // namespace gloam
