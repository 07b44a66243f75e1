// The parts of a scripted door's leaf that its opening and closing steps drive.
#pragma once

#include "host/Animation.h"
#include "host/Audio.h"
#include "host/Physics.h"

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
};

} // namespace gloam
