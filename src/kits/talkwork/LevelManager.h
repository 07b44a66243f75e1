// The dialogue kit's level manager: records the current scene in the saved game and resumes a
// saved game by loading the scene it records before restoring the state there.
#pragma once

#include "kits/talkwork/TalkworkController.h"

#include <string>

namespace gloam::talkwork {

class LevelManager : public Behaviour {
    GLOAM_COMPONENT(LevelManager)
public:
    // The variable that carries the scene's name in a save text.
    static constexpr const char* kSavedLevelVariable = "SavedLevelName";

    // The scene to load when a save text records none.
    SceneName defaultStartingLevel;

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;

    // Reads the scene the text records (in a scratch state), loads it, and two frames after
    // the load applies the text keeping the loaded databases. An empty text only resets the
    // database. A text that does not run is reported and nothing is loaded.
    void LoadGame(const std::string& saveText);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Attach();
    void Record(VariableStore& store);
    KitHooks hooks_;
};

} // namespace gloam::talkwork
