// Keeps the player's state in the saved game: the scene the player was in and the player's
// world pose there. The player-state bridge reads the same record after scene loads.
#pragma once

#include "kits/talkwork/PersistentComponent.h"

#include <string>
#include <string_view>

namespace gloam::talkwork {

class PersistentPlayerData : public PersistentComponent {
    GLOAM_COMPONENT(PersistentPlayerData)
public:
    PersistentPlayerData() { variableName = "Player"; }

    // "<scene>|<pose>"
    static std::string Encode(std::string_view scene, const Transform& player);
    // Puts the player where the record says when it was made in `scene`; false otherwise
    // (another scene's record, or one that cannot be read, which sets `malformed`).
    static bool Restore(std::string_view record, std::string_view scene, Transform& player,
                        bool& malformed);

protected:
    const char* RecordKind() const override { return "player"; }
    void Record(VariableStore& store) override;
    void Apply(VariableStore& store) override;
};

} // namespace gloam::talkwork
