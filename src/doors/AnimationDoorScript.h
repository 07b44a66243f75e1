// A door that the player opens and shuts through the shooter kit's interaction, and that enemies
// of its listed groups open by coming near; one move (clip, sound, wait) at a time.
#pragma once

#include "host/Animation.h"
#include "kits/shooter/Interactable.h"
#include "kits/shooter/PlayerEventHandler.h"

#include <string>
#include <vector>

namespace gloam {

class AnimationDoorScript : public Interactable {
    GLOAM_COMPONENT(AnimationDoorScript)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    // Room in ListEnemy; a door with more enemy groups is a scene error.
    static constexpr size_t kEnemySlots = 1000;

    struct PlayerTagClass {
        std::string PlayerTagStr;
        bool OpenDoor = false;
        bool CloseDoor = false;
        void Visit(SettingsVisitor& v);
    };
    struct EnemyTagClass {
        std::string EnemyTagStr;
        bool OpenDoor = false;
        bool CloseDoor = false; // handed to the move, which never closes for an enemy
        void Visit(SettingsVisitor& v);
    };
    struct AudioClass {
        const AudioClip* OpenAuido = nullptr;
        const AudioClip* CloseAuido = nullptr;
        void Visit(SettingsVisitor& v);
    };
    struct AnimationClass {
        const AnimationClip* OpenAnimation = nullptr;
        const AnimationClip* CloseAnimation = nullptr;
        void Visit(SettingsVisitor& v);
    };

    PlayerTagClass PlayerTag;
    uint32_t DistancePlayer = 0;
    std::vector<EnemyTagClass> EnemyTag;
    uint32_t DistanceEnemy = 0;
    AudioClass Audio;
    AnimationClass _Animation;

    AnimationDoorScript();
    void Visit(SettingsVisitor& v) override;

    // Takes the place of the base's start-up: finds the own parts and the tagged objects once.
    void Start() override;
    // Player reach and interaction distance, then the enemy check of every group.
    void Update() override;
    // Trigger kind: a player walking in while near toggles the door.
    void OnTriggerEnter(Collider& other) override;
    // Toggles the door as far as the player's permissions allow; false only before start-up.
    bool TryInteract(PlayerEventHandler* player) override;

    void ActivationDoorEnemy(const std::vector<Ref<GameObject>>& arrayCharacter,
                             float DistanceActiv, bool OpenD, bool CloseD);
    void SwitchBoolHum();
    // Start a move with the given sound; the door's state, not the name, picks the direction.
    void OpenDoor(const std::string& nameAnimationOpen, const AudioClip* audio, bool OpenD,
                  bool CloseD);
    void CloseDoor(const std::string& nameAnimationClose, const AudioClip* audioClose, bool OpenD,
                   bool CloseD);
    Step playerOpenCloseDoorIEAnimation(std::string nameAnimation, const AudioClip* audio,
                                        bool OpenD, bool CloseD);
    Step enemyOpenCloseDoorIEAnimation(std::string nameAnimation, const AudioClip* audio,
                                       bool OpenD, bool CloseD);

    // The door's own state, for tests and tools.
    bool shut() const { return OpenCloseDoor; }
    bool idle() const { return n; }
    bool playerNear() const { return Hum; }
    bool started() const { return !!Target; }
    const std::vector<Ref<GameObject>>& listPlayer() const { return ListPlayer; }
    const std::vector<std::vector<Ref<GameObject>>>& listEnemy() const { return ListEnemy; }
    PlayerEventHandler* lastPlayer() const { return VPPEH.Get(); }

private:
    // The one move, shared by the player's and the enemies' steps.
    Step Move(const AudioClip* audio, bool OpenD, bool CloseD);
    bool AnyPlayerNear() const;
    // Reports at start-up what the door lacks to move; answers whether it can.
    bool CheckParts();
    // The runtime's "will not move" text when a part is missing, or nothing.
    std::string PartsProblem() const;
    // The start-up error of a door with more enemy groups than it has room for, or nothing.
    std::string SlotsProblem() const;
    // The check's text for a tag that no object of the game carries.
    std::string TagProblem(const std::string& tag, const char* who) const;

public:
    void Require(Requirements& r) const override;

private:
    void TraceState(const char* state);

    bool OpenCloseDoor = true; // shut: the next move opens
    bool n = true;             // no move under way
    bool Hum = false;          // the player object tested last was within DistancePlayer
    Ref<GameObject> Target;
    Ref<Animation> anim;
    std::vector<Ref<GameObject>> ListPlayer;
    std::vector<std::vector<Ref<GameObject>>> ListEnemy;
    Ref<PlayerEventHandler> VPPEH;
    bool canMove_ = true;
};

} // namespace gloam
