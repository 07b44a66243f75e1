// The player-state bridge: a scene load seen as a new scene index, the copy a frame later.
#include "kits/talkwork/PlayerStateBridge.h"

#include "host/Requirements.h"
#include "kits/talkwork/PersistentPlayerData.h"

namespace gloam::talkwork {

void PlayerStateBridge::Visit(SettingsVisitor& v) {
    v("playerTag", playerTag, {"tag of the object the player's record is copied onto"});
    v("variableName", variableName, {"key of the player's record (see PersistentPlayerData)"});
    v("skipOnNextLoad", skipOnNextLoad,
      {"the next scene load copies nothing; cleared at every scene load"});
}

void PlayerStateBridge::Require(Requirements& r) const {
    r.NotEmpty("playerTag", playerTag, "no object carries an empty tag");
    r.Known("playerTag", "tag", playerTag, "carried by an object",
            r.checking() ? r.Who() + ": no object of the game is tagged '" + playerTag + "'"
                         : std::string());
    r.NotEmpty("variableName", variableName, "the record is kept under this key");
}

void PlayerStateBridge::Awake() {
    scene_ = world().currentScene();
}

void PlayerStateBridge::SkipNextLoad() {
    NoticeLoad();
    skipOnNextLoad = true;
}

void PlayerStateBridge::Update() {
    NoticeLoad();
}

// The bridge lives on the kit's object, which outlives loads; a copy in a newly loaded scene
// starts from that scene and so sees no load of its own.
void PlayerStateBridge::NoticeLoad() {
    if (world().currentScene() == scene_) return;
    scene_ = world().currentScene();
    const bool skip = skipOnNextLoad;
    skipOnNextLoad = false;
    if (!skip) StartStep(CopyAfterOneFrame());
}

Step PlayerStateBridge::CopyAfterOneFrame() {
    co_await NextFrame{};
    CopyToPlayer();
}

void PlayerStateBridge::CopyToPlayer() {
    TalkworkController* kit = TalkworkController::Find(world());
    GameObject* player = world().FindWithTag(playerTag);
    if (!kit || !player) return;
    const std::optional<std::string> record = kit->store().GetPersistentData(variableName);
    if (!record) return;
    bool malformed = false;
    PersistentPlayerData::Restore(*record, world().scenes().ActiveSceneName(), player->transform(),
                                  malformed);
    if (malformed)
        LogWarning("Talkwork: PlayerStateBridge on " + gameObject().Path() + ": the record '" +
                   variableName + "' is not a scene and a pose; the player keeps its state");
}

} // namespace gloam::talkwork
