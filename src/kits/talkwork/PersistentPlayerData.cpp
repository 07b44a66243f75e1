// The player's record: scene and pose.
#include "kits/talkwork/PersistentPlayerData.h"

namespace gloam::talkwork {

// Keeps the player's pose together with the name of the scene it was taken in, and moves the
// player only when that scene matches. Apply and the player-state bridge both go through Restore.
std::string PersistentPlayerData::Encode(std::string_view scene, const Transform& player) {
    return std::string(scene) + "|" + EncodePose(player.position(), player.rotation());
}

bool PersistentPlayerData::Restore(std::string_view record, std::string_view scene,
                                   Transform& player, bool& malformed) {
    malformed = false;
    const size_t bar = record.find('|');
    Vec3 position;
    Quat rotation;
    // In "Level1|1 2 3 1 0 0 0" the bar is at 6 and the pose starts at 7. It is decoded before the
    // scenes are compared, so a broken pose counts as malformed whatever its scene.
    if (bar == std::string_view::npos || !DecodePose(record.substr(bar + 1), position, rotation)) {
        malformed = true;
        return false;
    }
    // A pose belongs to the scene it was taken in.
    if (record.substr(0, bar) != scene) return false;
    player.SetPositionAndRotation(position, rotation);
    return true;
}

void PersistentPlayerData::Record(VariableStore& store) {
    store.SetPersistentData(key(), Encode(world().scenes().ActiveSceneName(), transform()));
}

void PersistentPlayerData::Apply(VariableStore& store) {
    const std::optional<std::string> record = store.GetPersistentData(key());
    if (!record) return;
    bool malformed = false;
    Restore(*record, world().scenes().ActiveSceneName(), transform(), malformed);
    if (malformed) BadRecord("a scene and a pose", *record);
}

} // namespace gloam::talkwork
