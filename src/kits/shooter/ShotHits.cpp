// The world's record of shots that hit.
#include "kits/shooter/ShotHits.h"

#include "host/World.h"
#include "kits/shooter/DamageRecord.h"

namespace gloam {

void ShotHits::Report(World& world, const Value& damage, GameObject& target) {
    ShotHits& hits = world.KitState<ShotHits>();
    ++hits.reported;
    // Each report overwrites the previous hit, while the counter keeps growing: after three hits
    // count() gives 3 and last() the third.
    hits.latest.target = &target;
    hits.latest.frame = world.time().frameCount;
    const DamageRecord* record = damage.As<DamageRecord>();
    // A value that is not a DamageRecord clears the source, so the previous hit's shooter does not
    // linger.
    hits.latest.source = record ? record->source : Ref<Transform>();
    // Recording is finished by here; only the paths built for the trace are skipped.
    if (!world.trace().On()) return;
    Transform* source = hits.latest.source.Get();
    world.trace().Emit("shooter.hit", {{"obj", target.Path()},
                                       {"source", source ? TraceValue(source->gameObject().Path())
                                                         : TraceValue()}});
}

uint64_t ShotHits::count(World& world) {
    return world.KitState<ShotHits>().reported;
}

const ShotHit& ShotHits::last(World& world) {
    return world.KitState<ShotHits>().latest;
}

} // namespace gloam
