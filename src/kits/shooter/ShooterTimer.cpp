// Timer entries are steps of the timer component: waiting ones cost nothing per frame.
#include "kits/shooter/ShooterTimer.h"

#include "kits/shooter/ShooterKitObject.h"

namespace gloam {

ShooterTimer& ShooterTimer::Of(World& world) {
    if (ShooterTimer* t = world.FindFirst<ShooterTimer>()) return *t;
    return ShooterKitObject(world).AddComponent<ShooterTimer>();
}

void ShooterTimer::After(Component& target, double seconds, std::function<void(Component&)> fn) {
    StartStep(Wait(Ref<Component>(&target), seconds, std::move(fn)));
}

Step ShooterTimer::Wait(Ref<Component> target, double seconds, std::function<void(Component&)> fn) {
    co_await WaitSeconds{seconds};
    if (Component* c = target.Get()) fn(*c);
}

} // namespace gloam
