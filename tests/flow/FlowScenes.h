// Scene pieces shared by the game-flow tests: a menu with the continue controls of both kinds,
// levels that save a second in, and a crate and a lamp whose state the saved game keeps.
#pragma once

#include "flow/FlowComponents.h"
#include "host/Button.h"
#include "kits/talkwork/KitScenes.h"
#include "kits/widget/WidgetButton.h"

#include <string>

namespace gloam::test {

inline void RegisterFlow(Registry& r) {
    RegisterKits(r);
    RegisterFlowComponents(r);
}

inline json Object(const std::string& name, json components, json position = {0, 0, 0}) {
    return {
        {"name", name}, {"position", std::move(position)}, {"components", std::move(components)}};
}

// "/Continue" is the engine's button, "/ContinueWidget" the UI kit's; both resume the game.
inline json ContinueButtons(const std::string& slot = "savedgame") {
    const json bindLoad = json::array({{{"op", "LoadGame"}}});
    return json::array(
        {Object("Continue",
                json::array({{{"type", "Button"}, {"onClick", bindLoad}},
                             {{"type", "DisableButtonIfNoSavedGame"}, {"savedGameName", slot}},
                             {{"type", "LoadGameScript"}, {"savedGameName", slot}}})),
         Object(
             "ContinueWidget",
             json::array({{{"type", "WidgetButton"}, {"onClick", bindLoad}},
                          {{"type", "DisableWidgetButtonIfNoSavedGame"}, {"savedGameName", slot}},
                          {{"type", "LoadGameScript"}, {"savedGameName", slot}}}))});
}

inline json Menu(const std::string& defaultLevel = "Level1") {
    json objects = ContinueButtons();
    objects.push_back(KitObject(defaultLevel));
    return objects;
}

// A level: the kit, the automatic save, a crate that keeps its pose and a lamp that keeps its
// active state, plus what a test adds.
inline json Level(json extra = json::array(), bool save = true) {
    json objects = json::array({KitObject()});
    if (save) objects.push_back(Object("Saver", json::array({{{"type", "SaveOnStart"}}})));
    objects.push_back(
        Object("Crate", json::array({{{"type", "PersistentPositionData"}}}), {1, 0, 2}));
    objects.push_back(Object("Lamp", json::array({{{"type", "PersistentActiveData"}}})));
    for (json& e : extra)
        objects.push_back(std::move(e));
    return objects;
}

inline TestGame& AddFlowScenes(TestGame& g) {
    AddDatabase(g);
    return g.Scene("Menu", Menu()).Scene("Level1", Level()).Scene("Level2", Level());
}

inline bool HasSave(TestGame& g) {
    return g.prefs().HasKey("savedgame");
}

inline std::string Slot(TestGame& g) {
    return g.prefs().GetString("savedgame");
}

inline bool ContinueUsable(TestGame& g) {
    return g.Get<Button>("/Continue").interactable;
}

inline bool ContinueWidgetUsable(TestGame& g) {
    return g.Get<widget::WidgetButton>("/ContinueWidget").isEnabled;
}

} // namespace gloam::test
