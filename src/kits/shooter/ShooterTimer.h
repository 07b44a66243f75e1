// The shooter kit's timer: runs an operation of a component once, after a number of seconds
// of game time, and does nothing when that component is gone by then.
#pragma once

#include "host/World.h"

#include <functional>

namespace gloam {

class ShooterTimer : public Behaviour {
    GLOAM_COMPONENT(ShooterTimer)
public:
    // The scene's timer, or a new one on the kit's object when the scene has none.
    static ShooterTimer& Of(World& world);

    // Runs `fn(target)` after `seconds` of game time (scaled; it waits while time stands
    // still), unless `target` has been removed meanwhile.
    void After(Component& target, double seconds, std::function<void(Component&)> fn);
    template <class T> void After(T& target, double seconds, void (T::*op)()) {
        After(target, seconds, [op](Component& c) { (static_cast<T&>(c).*op)(); });
    }

    size_t pending() const { return runningSteps(); }

private:
    Step Wait(Ref<Component> target, double seconds, std::function<void(Component&)> fn);
};

} // namespace gloam
