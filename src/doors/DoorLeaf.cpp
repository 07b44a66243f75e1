// Looking up a scripted door's leaf parts, with a clear report of what a scene left out.
#include "doors/DoorLeaf.h"

#include "host/World.h"

#include <string>
#include <vector>

namespace gloam {

// Checks and gathers the parts of a door leaf and plays one move on it. Swing calls Find, which
// first asks Problem for a list of everything missing; a problem is logged on the owner and ends
// the move before anything changes. Otherwise sound and clip start, and after the clip's length
// the end state goes into the caller's flag. That flag is held by reference across the wait, so it
// must outlive the step.
std::string DoorLeaf::Problem(const Component& owner, const Ref<GameObject>& door,
                              std::initializer_list<std::pair<const char*, const Asset*>> assets) {
    std::vector<std::string> missing;
    if (GameObject* obj = door.Get()) {
        const std::string where = " on " + obj->Path();
        if (!obj->GetComponent<Collider>()) missing.push_back("a collider" + where);
        if (!obj->GetComponent<AudioSource>()) missing.push_back("an AudioSource" + where);
        if (!obj->GetComponent<Animation>()) missing.push_back("an Animation" + where);
    } else {
        missing.push_back("Door (point it at the door leaf's object)");
    }
    for (auto& [setting, asset] : assets)
        if (!asset) missing.emplace_back(setting);
    if (missing.empty()) return {};
    std::string list;
    for (size_t i = 0; i < missing.size(); ++i)
        list += (i ? ", " : "") + missing[i];
    return std::string(owner.TypeName()) + " on " + owner.gameObject().Path() +
           " can't move its door: it lacks " + list;
}

std::optional<DoorLeaf>
DoorLeaf::Find(const Component& owner, const Ref<GameObject>& door,
               std::initializer_list<std::pair<const char*, const Asset*>> assets) {
    if (std::string problem = Problem(owner, door, assets); !problem.empty()) {
        owner.LogError(problem);
        return std::nullopt;
    }
    // Problem has already confirmed the object and its three parts, so they are used without
    // another test.
    GameObject* obj = door.Get();
    DoorLeaf leaf;
    leaf.collider = obj->GetComponent<Collider>();
    leaf.audio = obj->GetComponent<AudioSource>();
    leaf.animation = obj->GetComponent<Animation>();
    return leaf;
}

Step DoorLeaf::Swing(const Component& owner, Ref<GameObject> door, const AnimationClip* clip,
                     const char* clipSetting, const AudioClip* sound, const char* soundSetting,
                     bool colliderOff, bool& dclosed, bool endsClosed) {
    // Clip and sound are checked together with the leaf, so clip->length below never meets a null
    // clip.
    auto leaf = Find(owner, door, {{clipSetting, clip}, {soundSetting, sound}});
    if (!leaf) co_return;
    if (colliderOff) leaf->collider->SetEnabled(false);
    leaf->audio->clip = sound;
    leaf->audio->PlayOneShot(sound, 1);
    leaf->animation->clip = clip;
    leaf->animation->Play();
    co_await WaitSeconds{clip->length};
    dclosed = endsClosed;
    // Switches the collider on again only if this call was told to switch it off, and only if it
    // still exists after the wait.
    if (colliderOff)
        if (Collider* c = leaf->collider.Get()) c->SetEnabled(true);
}

} // namespace gloam
