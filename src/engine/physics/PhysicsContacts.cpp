// Physics world: the contact scan after each step, and the exits of pairs whose shape goes.
#include "engine/physics/PhysicsWorldImpl.h"

#include <algorithm>

namespace gloam {

using namespace physics_detail;

// Copies the ids and user data, so an event stays readable after the shape itself is gone. The
// slot must still hold a record when this runs, which is why Purge builds its exits right away.
// For a shape without a body, the body fields keep their defaults.
ContactSide PhysicsWorld::Impl::Side(std::uint32_t slot) const {
    const ShapeRec& s = *shapes[slot];
    ContactSide side;
    side.shape = IdOf(s);
    side.shapeUserData = s.userData;
    if (const BodyRec* b = BodyOf(s)) {
        side.body = IdOf(*b);
        side.bodyUserData = b->userData;
    }
    return side;
}

// Sends one event per trigger shape, with that trigger as the first side. Two overlapping triggers
// therefore give two mirrored events, and a pair without triggers gives none.
void PhysicsWorld::Impl::AddTrigger(std::vector<ContactEvent>& out, ContactEventType type,
                                    const PairState& p) {
    if (p.loTrigger) out.push_back(ContactEvent{type, Side(p.lo), Side(p.hi)});
    if (p.hiTrigger) out.push_back(ContactEvent{type, Side(p.hi), Side(p.lo)});
}

void PhysicsWorld::Impl::AddExit(std::vector<ContactEvent>& out, const PairState& p) {
    // Solid pairs are also kept while they are near but not in touch; those had no enter event, so
    // they must not send an exit.
    if (!p.touching) return;
    if (p.collision)
        out.push_back(ContactEvent{ContactEventType::CollisionExit, Side(p.lo), Side(p.hi)});
    else
        AddTrigger(out, ContactEventType::TriggerExit, p);
}

// Uses the velocities and centre of mass stored for the step, not the body's current ones, which
// the solver has already changed. The spin adds its cross product with the arm: spin (0, 0, 2) at
// a point 1 along x adds (0, 2, 0). A shape without a body counts as still.
btVector3 PhysicsWorld::Impl::PointVelocity(std::uint32_t slot, const btVector3& point) const {
    const BodyRec* b = BodyOf(*shapes[slot]);
    if (!b) return btVector3(0, 0, 0);
    return b->stepLinear + b->stepAngular.cross(point - b->stepCom);
}

btVector3 PhysicsWorld::Impl::RelativeVelocity(const Touch& t, btVector3& point,
                                               btVector3& normal) const {
    const btManifoldPoint& pt = t.manifold->getContactPoint(t.point);
    point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
    // Bullet's normal points from its second object to its first. Flipping it when lo is the
    // second object makes it point from hi towards lo in both cases, matching the velocity below,
    // which is lo's as seen from hi.
    normal = t.loIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
    return PointVelocity(t.lo, point) - PointVelocity(t.hi, point);
}

// Compares this step's contact pairs with the last step's and records the events.
void PhysicsWorld::Impl::ScanContacts() {
    // The scan has two halves: gather one entry per touching shape pair from the manifolds, then
    // walk those entries and the last step's pairs side by side. The walk relies on both lists
    // being in key order.
    touches.clear();
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const int flags = o0->getUserIndex2() | o1->getUserIndex2();
        // Neither object was awake or changed: the manifold is as the last scan saw it.
        if (!(flags & kLiveObject)) continue;
        const bool trigger = (flags & kTriggerObject);
        // Solid contacts need at least one dynamic object to be reported; triggers are exempt from
        // this.
        if (!trigger && !IsDynamicObject(o0) && !IsDynamicObject(o1)) continue;
        // The broadphase drops pairs that moved apart only a few per step, and until it
        // does the pair's manifold may keep points from where the objects last met: a
        // pair whose bounds no longer meet is not touching, whatever its points say.
        const btBroadphaseProxy* p0 = o0->getBroadphaseHandle();
        const btBroadphaseProxy* p1 = o1->getBroadphaseHandle();
        if (p0 && p1 &&
            !TestAabbAgainstAabb2(p0->m_aabbMin, p0->m_aabbMax, p1->m_aabbMin, p1->m_aabbMax))
            continue;
        // One manifold can hold points of several shape pairs when a body has several shapes.
        // Consecutive points of the same pair are folded into one entry here; any duplicates left
        // over are merged after the sort.
        Touch* last = nullptr;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            const float d = pt.getDistance();
            // Only triggers are filtered by distance here. Solid points that do not touch yet are
            // kept, because their approach velocity may be needed when the touch begins.
            if (trigger && d > kTouchDistance) continue;
            const std::uint32_t a = Resolve(o0, pt.m_index0);
            const std::uint32_t b = Resolve(o1, pt.m_index1);
            if (a == kNone || b == kNone || a == b) continue;
            const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
            if (last && last->lo == lo && last->hi == hi) {
                // Distance is negative in penetration, so the smaller value is the deeper point.
                if (d < last->distance) {
                    last->distance = d;
                    last->point = p;
                }
                continue;
            }
            // The last field records whether Bullet's first object owns lo. With a = 7 and b = 3,
            // lo is 3 and the field is false, so the normal gets flipped later.
            touches.push_back(Touch{Key(lo, hi), lo, hi, d, m, p, lo == a});
            last = &touches.back();
        }
    }
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
        return x.key != y.key ? x.key < y.key : x.distance < y.distance;
    });

    nextPairs.clear();
    enters.clear();
    stays.clear();
    std::size_t prev = 0;
    std::size_t t = 0;
    // Merges by key. With old keys 2 and 5 and new keys 5 and 9, 2 has lost its contact, 5 is
    // known and 9 is new.
    while (t < touches.size() || prev < pairs.size()) {
        // Purge has already queued the exit of an ended pair. Skipping it avoids a second exit,
        // and a touch with the same key then counts as new.
        if (prev < pairs.size() && pairs[prev].ended) {
            ++prev;
            continue;
        }
        if (t == touches.size() || (prev < pairs.size() && pairs[prev].key < touches[t].key)) {
            const PairState& p = pairs[prev++];
            // A missing touch means separation only for a live pair. Manifolds of objects that are
            // not live were skipped above, so their absence proves nothing.
            if (IsLive(p)) {
                AddExit(events, p);
            } else if (p.collision) {
                Rest(p);
            } else {
                // A trigger pair of sleeping objects stays as it was, and says so.
                AddTrigger(stays, ContactEventType::TriggerStay, p);
                nextPairs.push_back(p);
            }
            continue;
        }
        const Touch& touch = touches[t];
        while (t < touches.size() && touches[t].key == touch.key)
            ++t; // deepest comes first
        const ShapeRec& lo = *shapes[touch.lo];
        const ShapeRec& hi = *shapes[touch.hi];
        PairState state{touch.key,  touch.lo,  touch.hi, !lo.trigger && !hi.trigger,
                        lo.trigger, hi.trigger};
        const PairState* known =
            prev < pairs.size() && pairs[prev].key == touch.key ? &pairs[prev++] : nullptr;
        if (!state.collision) {
            state.touching = true;
            AddTrigger(known ? stays : enters,
                       known ? ContactEventType::TriggerStay : ContactEventType::TriggerEnter,
                       state);
            nextPairs.push_back(state);
            continue;
        }
        const bool wasTouching = known && known->touching;
        // The two limits give hysteresis: at distance 0.005 a touching pair stays in touch, but a
        // new one does not start.
        state.touching = touch.distance <= (wasTouching ? kStayDistance : kTouchDistance);
        btVector3 point, normal;
        state.approach = RelativeVelocity(touch, point, normal);
        if (state.touching && !wasTouching) {
            ContactEvent e{ContactEventType::CollisionEnter, Side(touch.lo), Side(touch.hi)};
            // A contact can slow the bodies before the pair counts as touching. If the last step's
            // approach was faster, say 6 against 1 now, the event reports 6, the speed of the
            // actual hit.
            const bool slowed = known && known->approach.length2() > state.approach.length2();
            e.point = ToGlm(point);
            e.normal = ToGlm(normal);
            e.relativeVelocity = ToGlm(slowed ? known->approach : state.approach);
            enters.push_back(e);
        } else if (wasTouching && !state.touching) {
            // The old state is passed because the new one is no longer touching, and AddExit would
            // drop it.
            AddExit(events, *known);
        }
        nextPairs.push_back(state);
    }
    pairs.swap(nextPairs);
    // The index stores positions in the pair list, which the swap has just replaced.
    pairsByShapeValid = false;
    // Exits found in the walk are already in the list, so enters follow them and stays come last.
    events.insert(events.end(), enters.begin(), enters.end());
    events.insert(events.end(), stays.begin(), stays.end());
}

// Ends every pair the shape takes part in; their exits go out with the next step, in the
// order of their keys.
void PhysicsWorld::Impl::Purge(std::uint32_t slot) {
    Wakeful(*shapes[slot]);
    if (!pairs.empty()) {
        // The index is built on the first purge after a scan and shared by later ones, so removing
        // many shapes costs one sort. Each pair is listed under both shapes: pairs (3, 7) and (3,
        // 9) give (3, 0), (3, 1), (7, 0) and (9, 1).
        if (!pairsByShapeValid) {
            pairsByShape.clear();
            for (std::uint32_t i = 0; i < pairs.size(); ++i) {
                if (pairs[i].ended) continue;
                pairsByShape.emplace_back(pairs[i].lo, i);
                pairsByShape.emplace_back(pairs[i].hi, i);
            }
            std::sort(pairsByShape.begin(), pairsByShape.end());
            pairsByShapeValid = true;
        }
        auto from = std::lower_bound(pairsByShape.begin(), pairsByShape.end(),
                                     std::make_pair(slot, std::uint32_t{0}));
        for (auto it = from; it != pairsByShape.end() && it->first == slot; ++it) {
            PairState& p = pairs[it->second];
            // The other shape of the pair may have been purged since the index was built.
            if (p.ended) continue;
            taken.push_back(p);
            // The pair is marked rather than erased, since erasing would shift the positions held
            // in the index.
            p.ended = true;
        }
    }
    std::sort(taken.begin(), taken.end(),
              [](const PairState& x, const PairState& y) { return x.key < y.key; });
    for (const PairState& p : taken)
        AddExit(pending, p);
    taken.clear();
}

} // namespace gloam
