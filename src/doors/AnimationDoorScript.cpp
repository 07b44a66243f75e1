// The animated door: start-up lookups, per-frame reach and enemy checks, trigger entry and the
// guarded move step.
#include "doors/AnimationDoorScript.h"

#include "host/Audio.h"
#include "host/Requirements.h"
#include "host/Suggest.h"
#include "host/Text.h"
#include "host/World.h"
#include "kits/shooter/PlayerEventHandler.h"

#include <algorithm>

namespace gloam {

// Runs a door that toggles between shut and open, one move at a time. Start collects the tagged
// player and enemy objects and checks the door's parts; Update refreshes the player's reach and
// lets near enemies ask for a move, while trigger entry and TryInteract ask on the player's
// behalf. Each request ends in Move, which alone changes OpenCloseDoor (true means shut) and n
// (true means idle) and drops what comes while the door is busy. The object lists are filled only
// in Start, so an object spawned or tagged later is not noticed.
void AnimationDoorScript::PlayerTagClass::Visit(SettingsVisitor& v) {
    v("PlayerTagStr", PlayerTagStr, {"tag carried by the player's scene object(s)"});
    v("OpenDoor", OpenDoor, {"the player may open the door"});
    v("CloseDoor", CloseDoor, {"the player may close the door"});
}

void AnimationDoorScript::EnemyTagClass::Visit(SettingsVisitor& v) {
    v("EnemyTagStr", EnemyTagStr, {"tag carried by the scene objects of this enemy group"});
    v("OpenDoor", OpenDoor, {"this group opens the door"});
    v("CloseDoor", CloseDoor,
      {"handed to the enemy move step; it never takes effect, because the enemy side only starts a "
       "move when the door is shut"});
}

void AnimationDoorScript::AudioClass::Visit(SettingsVisitor& v) {
    v("OpenAuido", OpenAuido, {"played when the door opens"});
    v("CloseAuido", CloseAuido, {"played when the door closes"});
}

void AnimationDoorScript::AnimationClass::Visit(SettingsVisitor& v) {
    v("OpenAnimation", OpenAnimation,
      {"the opening motion; the door's animation component must hold a clip under this clip's "
       "name"});
    v("CloseAnimation", CloseAnimation,
      {"the closing motion; likewise held by the animation component under its name"});
}

AnimationDoorScript::AnimationDoorScript() = default;

void AnimationDoorScript::Visit(SettingsVisitor& v) {
    Interactable::Visit(v);
    v("PlayerTag", PlayerTag,
      {"which tag marks the player, and whether the player may open and close this door"});
    v("DistancePlayer", DistancePlayer,
      {"player reach: a player object counts as near when its distance to the door is at most this",
       "m"});
    v("EnemyTag", EnemyTag, {"the enemy groups, in order; at most 1000"});
    v("DistanceEnemy", DistanceEnemy,
      {"enemy reach: an enemy opens the door when its distance to the door is at most this", "m"});
    v("Audio", Audio, {"the door's sounds"});
    v("_Animation", _Animation, {"the door's animation clips"});
}

void AnimationDoorScript::Start() {
    // Marks the door as started: TryInteract refuses as long as Target is unset.
    Target = &gameObject();
    anim = GetComponent<Animation>();
    // The player's tag goes in first, then the tag of every enemy group, including groups beyond
    // the slot limit.
    recipientTags.push_back(PlayerTag.PlayerTagStr);
    for (const EnemyTagClass& group : EnemyTag)
        recipientTags.push_back(group.EnemyTagStr);
    for (GameObject* o : world().FindGameObjectsWithTag(PlayerTag.PlayerTagStr))
        ListPlayer.emplace_back(o);
    if (std::string problem = SlotsProblem(); !problem.empty()) LogError(problem);
    // One list per group the door has, within its room: slots no group uses are never read.
    const size_t groups = std::min(EnemyTag.size(), kEnemySlots);
    // With 1200 groups this makes 1000 lists, and Update stops at the same bound. Groups that
    // share a tag each list the same objects.
    ListEnemy.assign(groups, {});
    for (size_t i = 0; i < groups; ++i)
        for (GameObject* o : world().FindGameObjectsWithTag(EnemyTag[i].EnemyTagStr))
            ListEnemy[i].emplace_back(o);
    // A door that lacks a part still runs its reach checks; only Move looks at this flag and ends
    // without doing anything.
    canMove_ = CheckParts();
}

// The answer is stored by Start, so a missing part is logged once there and not again at each
// attempt to move the door.
bool AnimationDoorScript::CheckParts() {
    const std::string problem = PartsProblem();
    if (problem.empty()) return true;
    LogError(problem);
    return false;
}

// The limit itself is allowed: 1000 groups give an empty text, 1001 give the error and leave the
// last group ignored.
std::string AnimationDoorScript::SlotsProblem() const {
    if (EnemyTag.size() <= kEnemySlots) return {};
    const std::string slots = std::to_string(kEnemySlots);
    return Concat({"AnimationDoorScript on ", gameObject().Path(), " lists ",
                   std::to_string(EnemyTag.size()), " enemy groups but has room for ", slots,
                   "; groups after the ", slots,
                   "th are ignored: merge groups that share a tag or remove some"});
}

std::string AnimationDoorScript::TagProblem(const std::string& tag, const char* who) const {
    return Concat({"AnimationDoorScript on ", gameObject().Path(),
                   ": no object of the game is tagged '", tag, "', so ", who,
                   " never reaches the door"});
}

// States the door's settings rules for the checker. The player's tag and distance are demanded
// only when the player may open or close: with both permissions off, an empty tag and a distance
// of 0 pass. An enemy group needs a tag even if its OpenDoor is off.
void AnimationDoorScript::Require(Requirements& r) const {
    r.Reported(
        "at most 1000 EnemyTag groups", [&] { return SlotsProblem(); }, "EnemyTag");
    const bool playerMoves = PlayerTag.OpenDoor || PlayerTag.CloseDoor;
    r.Value("PlayerTag.PlayerTagStr", !playerMoves || !PlayerTag.PlayerTagStr.empty(), "empty",
            "set when the player may open or close the door",
            "no object carries an empty tag, so the player never reaches the door");
    // The distance is unsigned, so 0 is the only value that can fail here, which is why the
    // reported value is a fixed text. The same holds for DistanceEnemy below.
    r.Value("DistancePlayer", !playerMoves || DistancePlayer > 0, "0",
            "above 0 when the player may open or close the door",
            "the player would have to stand inside the door to reach it");
    // The problem text is put together only while checking; otherwise an empty one is passed.
    r.Known("PlayerTag.PlayerTagStr", "tag", PlayerTag.PlayerTagStr, "carried by an object",
            r.checking() ? TagProblem(PlayerTag.PlayerTagStr, "the player") : std::string());
    r.Each("EnemyTag", EnemyTag, [&](const EnemyTagClass& g, Requirements& e) {
        e.NotEmpty("EnemyTagStr", g.EnemyTagStr,
                   "no object carries an empty tag, so the group never opens the door");
        e.Known("EnemyTagStr", "tag", g.EnemyTagStr, "carried by an object",
                e.checking() ? TagProblem(g.EnemyTagStr, "this group") : std::string());
    });
    const bool enemiesOpen = std::any_of(EnemyTag.begin(), EnemyTag.end(),
                                         [](const EnemyTagClass& g) { return g.OpenDoor; });
    r.Value("DistanceEnemy", !enemiesOpen || DistanceEnemy > 0, "0",
            "above 0 when an enemy group opens the door",
            "an enemy would have to stand inside the door to open it");
    // Uses the same function as start-up, so the checker and the runtime report the same missing
    // parts in the same words.
    r.Reported("an Animation holding _Animation.OpenAnimation and _Animation.CloseAnimation, an "
               "AudioSource and a BoxCollider on its object, and both Audio clips set",
               [&] { return PartsProblem(); });
}

// Gathers everything that is missing before answering, so one report covers the whole door. An
// empty result means the door can move, and CheckParts relies on that.
std::string AnimationDoorScript::PartsProblem() const {
    std::vector<std::string> missing;
    const Animation* animation = GetComponent<Animation>();
    if (!animation) missing.push_back("an Animation component");
    if (!GetComponent<AudioSource>()) missing.push_back("an AudioSource");
    if (!GetComponent<BoxCollider>()) missing.push_back("a BoxCollider");
    // An unset clip is reported by its setting, a set one by its name if the Animation does not
    // hold it; Move plays clips by name, so the name must be found there. Without an Animation the
    // second test is skipped, since the missing component is already listed.
    auto clip = [&](const AnimationClip* c, const char* setting) {
        if (!c)
            missing.push_back(Concat({"_Animation.", setting}));
        else if (animation && !animation->GetClip(c->name))
            missing.push_back(Concat({"clip '", c->name, "' in the Animation's clips"}));
    };
    clip(_Animation.OpenAnimation, "OpenAnimation");
    clip(_Animation.CloseAnimation, "CloseAnimation");
    if (!Audio.OpenAuido) missing.push_back("Audio.OpenAuido");
    if (!Audio.CloseAuido) missing.push_back("Audio.CloseAuido");
    if (missing.empty()) return {};
    return Concat({"AnimationDoorScript on ", gameObject().Path(), " will not move: it lacks ",
                   Joined(missing),
                   " (the door's object needs an Animation holding both clips, an AudioSource "
                   "and a BoxCollider, and the door both clips and both sounds)"});
}

void AnimationDoorScript::Update() {
    // Stays outside the try block: it skips removed players by itself, while the enemy check below
    // follows its references directly and can throw.
    SwitchBoolHum();
    // A listed object removed since start-up ends this frame's check; it is tried again (and
    // reported again) next frame.
    try {
        // The lists were sized in Start, while EnemyTag is a public setting that may have changed
        // length since. The smaller count keeps the index valid in both, and gives no groups at
        // all before Start.
        const size_t groups = std::min(EnemyTag.size(), ListEnemy.size());
        for (size_t i = 0; i < groups; ++i)
            ActivationDoorEnemy(ListEnemy[i], static_cast<float>(DistanceEnemy),
                                EnemyTag[i].OpenDoor, EnemyTag[i].CloseDoor);
    } catch (const MissingReference& e) {
        LogInfo(std::string(e.what()) + " It was used on " + gameObject().Path() +
                " (AnimationDoorScript), in its enemy check.");
    }
}

void AnimationDoorScript::SwitchBoolHum() {
    const Vec3 door = transform().position();
    const float reachPlayer = static_cast<float>(DistancePlayer);
    // Every listed player overwrites the flag, so the last one decides. A player object removed
    // since start-up is neither near nor far: it leaves the flag as it was.
    for (const Ref<GameObject>& p : ListPlayer)
        if (GameObject* o = p.Get()) Hum = Distance(o->transform().position(), door) <= reachPlayer;
    // Written on every Update, so a value set from elsewhere lasts only until the next frame.
    interactDistance = Hum ? reachPlayer : static_cast<float>(DistanceEnemy);
}

// Asks for an opening for each listed enemy within reach, a distance equal to the reach included.
// If three enemies are near in one frame, the first request makes the door busy and Move drops the
// other two. OpenCloseDoor stays true until the clip has ended, so requests go on each frame
// during the opening and are dropped the same way.
void AnimationDoorScript::ActivationDoorEnemy(const std::vector<Ref<GameObject>>& arrayCharacter,
                                              float DistanceActiv, bool OpenD, bool CloseD) {
    const Vec3 door = transform().position();
    // The distance is measured before the door's state is tested, so a removed enemy ends the
    // check even while the door stands open.
    for (const Ref<GameObject>& c : arrayCharacter)
        if (Distance(c->transform().position(), door) <= DistanceActiv && OpenCloseDoor && OpenD)
            StartStep(enemyOpenCloseDoorIEAnimation("open", Audio.OpenAuido, OpenD, CloseD));
}

// One player in reach is enough here, unlike Hum, which keeps the result of the last one tested.
// With a reach of 3 and players at 2 and then 5, this answers true while Hum is false.
bool AnimationDoorScript::AnyPlayerNear() const {
    const Vec3 door = transform().position();
    const float reachPlayer = static_cast<float>(DistancePlayer);
    return std::any_of(ListPlayer.begin(), ListPlayer.end(), [&](const Ref<GameObject>& p) {
        GameObject* o = p.Get();
        return o && Distance(o->transform().position(), door) <= reachPlayer;
    });
}

// Each test must pass before the door toggles: a player in reach, the trigger kind of interaction,
// an accepted tag, and a player event handler at the top of the entering object's hierarchy.
void AnimationDoorScript::OnTriggerEnter(Collider& other) {
    if (!AnyPlayerNear()) return;
    if (interactType != InteractType::Trigger) return;
    if (!IsRecipient(other.gameObject().tag())) return;
    // The collider may sit on a child object, so the handler is looked up on the root. The result
    // replaces VPPEH even when nothing is found; TryInteract then fills it from its argument.
    VPPEH = other.transform().root().gameObject().GetComponent<PlayerEventHandler>();
    if (!VPPEH) return; // an enemy: its hierarchy has no player event handler
    // A collider that belongs to what the player is interacting with at the moment does not count
    // as the player walking in.
    if (Interactable* current = VPPEH->currentInteractable();
        current && current->collider() == &other)
        return;
    TryInteract(VPPEH.Get());
}

// True means that the request was passed on, not that the door moves: Move may still drop it
// because the door is busy, the permission is off or a part is missing.
bool AnimationDoorScript::TryInteract(PlayerEventHandler* player) {
    if (!Target) return false;
    if (!VPPEH) VPPEH = player;
    // The sound is chosen here and the direction in Move, both from OpenCloseDoor. They agree
    // because Move picks its direction inside the starting call, before the state can change.
    const bool opening = OpenCloseDoor;
    StartStep(playerOpenCloseDoorIEAnimation(opening ? "open" : "close",
                                             opening ? Audio.OpenAuido : Audio.CloseAuido,
                                             PlayerTag.OpenDoor, PlayerTag.CloseDoor));
    return true;
}

// Follows the door's state, not its own name: called on an open door with CloseD true, it shuts
// the door and plays the sound it was given.
void AnimationDoorScript::OpenDoor(const std::string& nameAnimationOpen, const AudioClip* audio,
                                   bool OpenD, bool CloseD) {
    StartStep(enemyOpenCloseDoorIEAnimation(nameAnimationOpen, audio, OpenD, CloseD));
}

// Likewise opens a shut door when OpenD is true.
void AnimationDoorScript::CloseDoor(const std::string& nameAnimationClose,
                                    const AudioClip* audioClose, bool OpenD, bool CloseD) {
    StartStep(enemyOpenCloseDoorIEAnimation(nameAnimationClose, audioClose, OpenD, CloseD));
}

// The animation name is ignored; Move takes the clip from _Animation. This is a plain function
// that returns Move's step, so it adds no wait of its own.
Step AnimationDoorScript::playerOpenCloseDoorIEAnimation(std::string, const AudioClip* audio,
                                                         bool OpenD, bool CloseD) {
    return Move(audio, OpenD, CloseD);
}

Step AnimationDoorScript::enemyOpenCloseDoorIEAnimation(std::string, const AudioClip* audio,
                                                        bool OpenD, bool CloseD) {
    return Move(audio, OpenD, CloseD);
}

// Picks the direction from state and permission: a shut door opens if OpenD is set, an open one
// shuts if CloseD is set, and any other combination ends with nothing changed. For example,
// OpenCloseDoor false with CloseD true gives opening false, and after the wait OpenCloseDoor
// becomes true.
Step AnimationDoorScript::Move(const AudioClip* audio, bool OpenD, bool CloseD) {
    // Everything up to the wait runs inside the starting call, so the door is busy before the
    // starter returns and any later request in the same frame is dropped here.
    if (!n) co_return;
    bool opening;
    if (!OpenCloseDoor && CloseD)
        opening = false;
    else if (OpenCloseDoor && OpenD)
        opening = true;
    else
        co_return;
    if (!canMove_) co_return; // reported at start-up
    // Both clips are known to be set here, because canMove_ is true only if PartsProblem found
    // them in Start.
    const AnimationClip* clip = opening ? _Animation.OpenAnimation : _Animation.CloseAnimation;
    // The early exits all lie above this line, so none of them can leave the door marked busy.
    n = false;
    TraceState(opening ? "opening" : "closing");
    // The parts were there at start-up; one removed since is skipped rather than used.
    if (Animation* a = anim.Get()) a->CrossFade(clip->name, 0.3f);
    if (AudioSource* source = GetComponent<AudioSource>()) source->PlayOneShot(audio, 1);
    // Held as a Ref across the wait, because the collider may be removed before the step resumes;
    // it is therefore looked up again before it is switched back on.
    Ref<BoxCollider> box = GetComponent<BoxCollider>();
    if (BoxCollider* b = box.Get()) b->SetEnabled(false);
    // The whole clip length counts from the start of the cross-fade, so a 2-second clip keeps the
    // door busy and its box collider off for 2 seconds, blend included.
    co_await WaitSeconds{clip->length};
    if (BoxCollider* b = box.Get()) b->SetEnabled(true);
    // The new state is set before the door becomes idle, so a request that finds it idle also
    // finds the right direction.
    OpenCloseDoor = !opening;
    n = true;
    TraceState(opening ? "open" : "shut");
    // Counted after the wait, so dropped requests and unfinished moves do not show up in the
    // totals.
    world().stats().Add(opening ? "doors.opened" : "doors.closed");
}

// The path is built only when tracing is on.
void AnimationDoorScript::TraceState(const char* state) {
    if (world().trace().On())
        world().trace().Emit("door.state", {{"obj", gameObject().Path()}, {"state", state}});
}

} // namespace gloam
