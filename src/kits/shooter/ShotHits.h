// Shots that hit something taking damage, kept per world so that the player's screen can show
// a hit marker: a bullet reports each hit whose damage message reached a receiver.
#pragma once

#include "host/Value.h"

#include <cstdint>

namespace gloam {

class World;
class GameObject;
class Transform;

struct ShotHit {
    Ref<Transform> source;  // who fired (the damage record's source); none for a bare amount
    Ref<GameObject> target; // the object hit
    int64_t frame = -1;
};

class ShotHits {
public:
    // A hit whose damage message `damage` reached a receiver on or above `target`. Traced as
    // "shooter.hit" {"obj", "source"}.
    static void Report(World& world, const Value& damage, GameObject& target);
    // Hits reported so far in this world, and the last of them.
    static uint64_t count(World& world);
    static const ShotHit& last(World& world);

    uint64_t reported = 0;
    ShotHit latest;
};

} // namespace gloam
