// The parts of a scripted door's leaf that its opening and closing steps drive.
#pragma once

#include "host/Animation.h"
#include "host/Audio.h"
#include "host/Physics.h"
#include "host/Step.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace gloam {

struct DoorLeaf {
    Ref<Collider> collider; // the leaf's first collider; kept across the step's wait
    AudioSource* audio = nullptr;
    Animation* animation = nullptr;

    // The parts of `door`. When the handle, a part, or one of the named clips and sounds is
    // missing, logs an error naming `owner`'s object, what is missing and how to fix it, and
    // answers nothing.
    static std::optional<DoorLeaf>
    Find(const Component& owner, const Ref<GameObject>& door,
         std::initializer_list<std::pair<const char*, const Asset*>> assets);
    // The error Find logs, or nothing when the door has everything.
    static std::string Problem(const Component& owner, const Ref<GameObject>& door,
                               std::initializer_list<std::pair<const char*, const Asset*>> assets);

    // The swing both scripted doors make: the sound and the clip on the leaf (the collider off
    // meanwhile when `colliderOff`), a wait of the clip's length in game time, then `dclosed`
    // becomes `endsClosed`. The step belongs to `owner`, which holds `dclosed`.
    static Step Swing(const Component& owner, Ref<GameObject> door, const AnimationClip* clip,
                      const char* clipSetting, const AudioClip* sound, const char* soundSetting,
                      bool colliderOff, bool& dclosed, bool endsClosed);
};

} // namespace gloam
