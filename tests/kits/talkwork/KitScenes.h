// Scene pieces shared by the tests that run the dialogue kit in scenes: the game's database,
// the kit's object (controller, level manager, player-state bridge), and input events applied
// at once, as the input script applies them.
#pragma once

#include "engine/InputScript.h"
#include "kits/talkwork/TalkworkComponents.h"
#include "kits/talkwork/TalkworkController.h"
#include "kits/widget/WidgetComponents.h"
#include "support/TestGame.h"

#include <stdexcept>
#include <string>

namespace gloam::test {

using json = nlohmann::json;

inline void RegisterKits(Registry& r) {
    RegisterTalkworkComponents(r);
    RegisterWidgetComponents(r);
}

// A small database: one actor, two quests, three variables.
inline const char* const kMainDatabase = R"({
  "name": "main",
  "actors": [{"name": "Player", "fields": {"Health": 100}}],
  "quests": [
    {"name": "Escape", "fields": {"Description": "Find a way out."}},
    {"name": "Lights", "state": "active"}
  ],
  "variables": [
    {"name": "Visits", "value": 0},
    {"name": "Mood", "value": "calm"},
    {"name": "Alert", "value": false}
  ]
})";

// Writes the database file and names it in game.json as "main".
inline TestGame& AddDatabase(TestGame& g, const std::string& text = kMainDatabase,
                             const std::string& file = "dialogue/main.json") {
    g.WriteText(file, text);
    g.Asset("databases", "main", file);
    return g;
}

// The kit's object as every scene carries it.
inline json KitObject(const std::string& defaultStartingLevel = "",
                      const std::string& name = "Talkwork") {
    return {
        {"name", name},
        {"components",
         json::array({{{"type", "TalkworkController"}, {"initialDatabase", "main"}},
                      {{"type", "LevelManager"}, {"defaultStartingLevel", defaultStartingLevel}},
                      {{"type", "PlayerStateBridge"}}})}};
}

// The controller serving the game.
inline talkwork::TalkworkController& Kit(TestGame& g) {
    talkwork::TalkworkController* kit = talkwork::TalkworkController::Find(g.world());
    if (!kit) throw std::runtime_error("no Talkwork controller serves the game");
    return *kit;
}

inline talkwork::LuaValue Var(TestGame& g, const std::string& name) {
    return Kit(g).store().GetVariable(name);
}

// Applies one input-script event now ({"click": "/Menu/Continue"}, {"call": {...}}).
inline void ApplyInput(TestGame& g, json event) {
    event["at"] = 0;
    InputScript script;
    Diagnostics diag;
    if (!script.Parse(json::array({event}), "test input", diag))
        throw std::runtime_error("bad test input: " + event.dump());
    script.ApplyDue(g.engine(), 1e9);
}

inline void Click(TestGame& g, const std::string& path) {
    ApplyInput(g, {{"click", path}});
}

// The scene names the trace reports as loaded (asked for) and as made active, in order.
inline std::vector<std::string> Scenes(const TestGame& g, const std::string& ev = "scene.active") {
    std::vector<std::string> out;
    for (const json& e : g.Events(ev))
        out.push_back(e["name"].get<std::string>());
    return out;
}

} // namespace gloam::test
