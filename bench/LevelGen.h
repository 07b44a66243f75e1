// Generated levels of many copies of one kind of object (crates, doors, walls, lamps, or a mix
// of the four), each a template placed on a grid over one floor, with a player and an enemy:
// the game folder that the level-scale benchmark loads and that scripts/gen-level writes for
// whole-run timings.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

namespace gloam::bench {

enum class LevelKind { Crate, Door, Wall, Lamp, Mix };

inline constexpr std::pair<std::string_view, LevelKind> kLevelKinds[] = {
    {"crate", LevelKind::Crate},
    {"door", LevelKind::Door},
    {"wall", LevelKind::Wall},
    {"lamp", LevelKind::Lamp},
    {"mix", LevelKind::Mix}};

inline bool ParseLevelKind(std::string_view name, LevelKind& kind) {
    for (auto& [n, k] : kLevelKinds)
        if (n == name) {
            kind = k;
            return true;
        }
    return false;
}

inline const char* KindName(LevelKind kind) {
    for (auto& [n, k] : kLevelKinds)
        if (k == kind) return n.data();
    return "?";
}

inline constexpr float kLevelSpacing = 1.5f;

// The kinds' templates; every object of the level names one, a mix cycles through the four.
inline constexpr LevelKind kTemplateKinds[] = {LevelKind::Wall, LevelKind::Crate, LevelKind::Door,
                                               LevelKind::Lamp};

inline const char* TemplateName(LevelKind kind) {
    switch (kind) {
    case LevelKind::Crate:
        return "Crate";
    case LevelKind::Door:
        return "Door";
    case LevelKind::Wall:
        return "Wall";
    case LevelKind::Lamp:
        return "Lamp";
    case LevelKind::Mix:
        break;
    }
    return "";
}

inline nlohmann::json LevelTemplate(LevelKind kind) {
    using nlohmann::json;
    const std::string name = TemplateName(kind);
    switch (kind) {
    case LevelKind::Crate:
        return {{"name", name},
                {"tag", "Wood"},
                {"components",
                 {{{"type", "RigidBody"}, {"mass", 1}},
                  {{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.5}}},
                  {{"type", "AudioSource"}, {"playOnAwake", false}},
                  {{"type", "mn_FallingObject"},
                   {"m_Persistence", 1},
                   {"m_BounceSounds", {"crate_thud"}}}}}};
    case LevelKind::Door:
        return {
            {"name", name},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1, 2, 0.1}}},
              {{"type", "AudioSource"}, {"playOnAwake", false}},
              {{"type", "Animation"},
               {"clips", {"door_open", "door_close"}},
               {"playAutomatically", false}},
              {{"type", "AnimationDoorScript"},
               {"interactType", "Normal"},
               {"PlayerTag", {{"PlayerTagStr", "Player"}, {"OpenDoor", true}, {"CloseDoor", true}}},
               {"DistancePlayer", 1},
               {"EnemyTag", {{{"EnemyTagStr", "Enemy"}, {"OpenDoor", true}}}},
               {"DistanceEnemy", 1},
               {"Audio", {{"OpenAuido", "door_open"}, {"CloseAuido", "door_close"}}},
               {"_Animation",
                {{"OpenAnimation", "door_open"}, {"CloseAnimation", "door_close"}}}}}}};
    case LevelKind::Wall:
        return {{"name", name},
                {"tag", "Stone"},
                {"components", {{{"type", "BoxCollider"}, {"size", {1, 2, 0.2}}}}}};
    case LevelKind::Lamp:
        return {
            {"name", name},
            {"components",
             {{{"type", "AudioSource"}, {"clip", "hum"}, {"loop", true}, {"playOnAwake", true}}}},
            {"children", {{{"name", "Bulb"}}}}};
    case LevelKind::Mix:
        break;
    }
    return json::object();
}

// One object of the level: a template at its place on the grid. Crates rest on the floor from
// the start, so the level settles at once.
inline nlohmann::json LevelObject(LevelKind kind, int i, float x, float z) {
    if (kind == LevelKind::Mix) kind = kTemplateKinds[i % 4];
    const float height = kind == LevelKind::Crate ? 0.25f : kind == LevelKind::Lamp ? 3.0f : 1.0f;
    return {{"name", "Obj" + std::to_string(i)},
            {"template", TemplateName(kind)},
            {"position", {x, height, z}}};
}

inline int LevelSide(int n) {
    return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
}

// Levels from this size on are written as rows: a scene file holds about 70 bytes per placed
// object, and game files are refused past 16 MB. Each whole row places one of the row
// templates, whose children place the kind's template along x.
inline constexpr int kLevelRowsFrom = 200000;

inline std::string RowTemplateName(int offset) {
    return "Row" + std::to_string(offset);
}

// The row whose first object is the level's object number `first`; for a mix, the kinds
// follow on from there.
inline nlohmann::json RowTemplate(LevelKind kind, int side, int first) {
    nlohmann::json children = nlohmann::json::array();
    for (int k = 0; k < side; ++k) {
        nlohmann::json o = LevelObject(kind, first + k, k * kLevelSpacing, 0.0f);
        o["name"] = "Obj" + std::to_string(k);
        children.push_back(std::move(o));
    }
    return {{"name", RowTemplateName(first % 4)}, {"children", std::move(children)}};
}

// The scene: a player with the main camera, one enemy, the floor, then n objects on a grid
// (whole rows as row templates when `rows`).
inline nlohmann::json LevelScene(LevelKind kind, int n, bool rows = false) {
    using nlohmann::json;
    const int side = LevelSide(n);
    const float extent = side * kLevelSpacing;
    json objects = json::array();
    objects.push_back({{"name", "Player"},
                       {"tag", "Player"},
                       {"position", {-3, 1, -3}},
                       {"components",
                        {{{"type", "PlayerEventHandler"}},
                         {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
                         {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.8}}}},
                       {"children",
                        {{{"name", "Camera"},
                          {"tag", "MainCamera"},
                          {"position", {0, 0.6, 0}},
                          {"components",
                           {{{"type", "Camera"}, {"fieldOfView", 60}},
                            {{"type", "Interactor"}, {"reach", 2.5}}}}}}}});
    objects.push_back({{"name", "Ghoul"}, {"tag", "Enemy"}, {"position", {-6, 1, -6}}});
    objects.push_back(
        {{"name", "Floor"},
         {"position", {extent / 2, -0.5, extent / 2}},
         {"components", {{{"type", "BoxCollider"}, {"size", {extent + 20, 1, extent + 20}}}}}});
    int i = 0;
    for (; rows && i + side <= n; i += side)
        objects.push_back({{"name", "Row" + std::to_string(i / side)},
                           {"template", RowTemplateName(i % 4)},
                           {"position", {0, 0, (i / side) * kLevelSpacing}}});
    for (; i < n; ++i)
        objects.push_back(
            LevelObject(kind, i, (i % side) * kLevelSpacing, (i / side) * kLevelSpacing));
    return {{"name", "Level"}, {"objects", std::move(objects)}};
}

// A small scene to replace the level with.
inline nlohmann::json EmptyScene() {
    return {
        {"name", "Empty"},
        {"objects",
         {{{"name", "Camera"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}}}}};
}

inline nlohmann::json LevelManifest(bool rows = false) {
    using nlohmann::json;
    auto swing = [](float to) {
        return json{
            {"length", 1.0},
            {"loop", false},
            {"tracks", {{{"path", ""}, {"rotation", {{0, {0, 0, 0}}, {1.0, {0, to, 0}}}}}}}};
    };
    json templates = json::object();
    for (LevelKind k : kTemplateKinds)
        templates[TemplateName(k)] = "templates/" + std::string(TemplateName(k)) + ".json";
    for (int offset = 0; rows && offset < 4; ++offset)
        templates[RowTemplateName(offset)] = "templates/" + RowTemplateName(offset) + ".json";
    return {{"title", "Level"},
            {"scenes", {"Level", "Empty"}},
            {"assets",
             {{"templates", templates},
              {"audio",
               {{"door_open", {{"length", 1.1}}},
                {"door_close", {{"length", 0.7}}},
                {"crate_thud", {{"length", 0.3}}},
                {"hum", {{"length", 2.0}}}}},
              {"animations", {{"door_open", swing(95)}, {"door_close", swing(0)}}}}}};
}

// Writes the game folder; false when a file can't be written.
inline bool WriteLevel(LevelKind kind, int n, const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir / "scenes", ec);
    std::filesystem::create_directories(dir / "templates", ec);
    if (ec) return false;
    auto write = [](const std::filesystem::path& file, const nlohmann::json& j) {
        std::ofstream out(file, std::ios::trunc);
        out << j.dump() << '\n';
        return static_cast<bool>(out);
    };
    for (LevelKind k : kTemplateKinds)
        if (!write(dir / "templates" / (std::string(TemplateName(k)) + ".json"), LevelTemplate(k)))
            return false;
    const bool rows = n >= kLevelRowsFrom;
    for (int offset = 0; rows && offset < 4; ++offset)
        if (!write(dir / "templates" / (RowTemplateName(offset) + ".json"),
                   RowTemplate(kind, LevelSide(n), offset)))
            return false;
    return write(dir / "game.json", LevelManifest(rows)) &&
           write(dir / "scenes" / "Level.json", LevelScene(kind, n, rows)) &&
           write(dir / "scenes" / "Empty.json", EmptyScene());
}

} // namespace gloam::bench
