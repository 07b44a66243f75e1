// Scene pieces shared by the door tests: a door with its clips and sounds, a player with an
// event handler, a kinematic body and a camera carrying the interactor, and plain enemies.
#pragma once

#include "doors/AnimationDoorScript.h"
#include "doors/DoorComponents.h"
#include "host/Audio.h"
#include "kits/shooter/Interactor.h"
#include "kits/shooter/PlayerEventHandler.h"
#include "kits/shooter/ShooterInteraction.h"
#include "support/TestGame.h"

#include <string>

namespace gloam::test {

using json = nlohmann::json;

inline void RegisterDoors(Registry& r) {
    RegisterShooterInteraction(r);
    RegisterDoorComponents(r);
}

// Clip and sound lengths of the door assets below, in seconds.
constexpr double kOpenLength = 1.0;
constexpr double kCloseLength = 0.8;

// The clips swing the door about Y; the sounds are plain lengths.
inline TestGame& AddDoorAssets(TestGame& g) {
    return g.Swing("door_open", kOpenLength, 0, 90)
        .Swing("door_close", kCloseLength, 90, 0)
        .Audio("door_open_snd", 0.5)
        .Audio("door_close_snd", 0.5);
}

// The door's own settings with a player group and both reaches; tests change what they need.
inline json DoorSettings() {
    return {{"type", "AnimationDoorScript"},
            {"PlayerTag", {{"PlayerTagStr", "Player"}, {"OpenDoor", true}, {"CloseDoor", true}}},
            {"DistancePlayer", 3},
            {"EnemyTag", json::array({{{"EnemyTagStr", "Enemy"}, {"OpenDoor", true}}})},
            {"DistanceEnemy", 2},
            {"Audio", {{"OpenAuido", "door_open_snd"}, {"CloseAuido", "door_close_snd"}}},
            {"_Animation", {{"OpenAnimation", "door_open"}, {"CloseAnimation", "door_close"}}}};
}

// A door leaf 1 x 2 x 0.1 facing the player along Z, with the parts the door needs.
inline json Door(const std::string& name, json position, json settings = DoorSettings(),
                 bool trigger = false, json size = {1, 2, 0.1}) {
    return {
        {"name", name},
        {"position", std::move(position)},
        {"components",
         json::array({{{"type", "BoxCollider"}, {"size", std::move(size)}, {"isTrigger", trigger}},
                      {{"type", "AudioSource"}, {"playOnAwake", false}},
                      {{"type", "Animation"},
                       {"clips", {"door_open", "door_close"}},
                       {"playAutomatically", false}},
                      std::move(settings)})}};
}

// The player: root with the event handler, a kinematic body and a capsule; its camera child
// (looking along +Z from the root's position) carries the interactor.
inline json Player(json position, double reach = 2.5, const std::string& tag = "Player",
                   const std::string& name = "Player") {
    return {{"name", name},
            {"tag", tag},
            {"position", std::move(position)},
            {"components",
             json::array({{{"type", "PlayerEventHandler"}},
                          {{"type", "RigidBody"}, {"isKinematic", true}},
                          {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.8}}})},
            {"children",
             json::array(
                 {{{"name", "Camera"},
                   {"tag", "MainCamera"},
                   {"components", json::array({{{"type", "Camera"}},
                                               {{"type", "Interactor"}, {"reach", reach}}})}}})}};
}

// A tagged object and nothing else: enemies are measured by position alone.
inline json Marker(const std::string& name, const std::string& tag, json position) {
    return {{"name", name}, {"tag", tag}, {"position", std::move(position)}};
}

} // namespace gloam::test
