// Scene pieces for the player's screen tests: a player with a camera and an interactor, a
// door-like interactable in view, a text table with the screen's words, and the GUI's last
// drawing.
#pragma once

#include "host/Registry.h"
#include "hud/HudComponents.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/shooter/ShooterInteraction.h"
#include "kits/talkwork/KitScenes.h"
#include "kits/talkwork/TalkworkComponents.h"
#include "support/TestGame.h"

namespace gloam::test {

inline void RegisterHud(Registry& r) {
    RegisterKits(r);
    RegisterShooterInteraction(r);
    RegisterShooterCombat(r);
    RegisterHudComponents(r);
}

inline const char* const kHudLexicon = R"({
  "languages": ["en", "ru"],
  "fields": [
    {"name": "Prompt.Open", "texts": ["Open", "Открыть"]},
    {"name": "HUD.Health", "texts": ["Health", "Здоровье"]},
    {"name": "HUD.Ammo", "texts": ["Ammo", "Патроны"]},
    {"name": "HUD.Paused", "texts": ["Paused", "Пауза"]},
    {"name": "HUD.Resume", "texts": ["Resume", "Продолжить"]},
    {"name": "HUD.Settings", "texts": ["Settings", "Настройки"]},
    {"name": "HUD.QuitToMenu", "texts": ["Quit to menu", "Выйти в меню"]},
    {"name": "HUD.Continue", "texts": ["Continue", "Далее"]}
  ]
})";

inline TestGame& AddHudLexicon(TestGame& g) {
    return g.LexiconAsset("Hud", kHudLexicon);
}

// The player at the origin looking along +Z, its camera at eye height with the interactor.
inline json PlayerObject(json rootComponents = json::array()) {
    json root = json::array({{{"type", "PlayerEventHandler"}}});
    for (auto& c : rootComponents)
        root.push_back(c);
    return {{"name", "Player"},
            {"tag", "Player"},
            {"components", root},
            {"children", json::array({{{"name", "Camera"},
                                       {"tag", "MainCamera"},
                                       {"position", {0, 1.6, 0}},
                                       {"components", json::array({{{"type", "Camera"}},
                                                                   {{"type", "Interactor"}}})}}})}};
}

// A box 2 m ahead at eye height that says "Open" after `delay` seconds in view.
inline json DoorObject(double delay = 0.5) {
    return {{"name", "Door"},
            {"position", {0, 1.6, 2}},
            {"components",
             json::array(
                 {{{"type", "BoxCollider"}, {"size", {1, 1, 0.2}}},
                  {{"type", "Interactable"}, {"promptText", "Open"}, {"promptDelay", delay}}})}};
}

// The screen's components on one object, reading the table "Hud".
inline json HudObject(json components) {
    for (auto& c : components)
        if (!c.contains("textTable") && c["type"] != "Crosshair" && c["type"] != "DamageFeedback" &&
            c["type"] != "HitMarker")
            c["textTable"] = "Hud";
    return {{"name", "PlayerHud"}, {"components", components}};
}

// The texts of the last repaint's text commands.
inline std::vector<std::string> DrawnTexts(TestGame& g) {
    std::vector<std::string> out;
    for (const auto& c : g.world().gui().drawList().commands)
        if (c.kind == GuiDrawCommand::Kind::Text) out.push_back(c.text);
    return out;
}

inline const GuiDrawCommand* DrawnText(TestGame& g, const std::string& text) {
    for (const auto& c : g.world().gui().drawList().commands)
        if (c.kind == GuiDrawCommand::Kind::Text && c.text == text) return &c;
    return nullptr;
}

} // namespace gloam::test
