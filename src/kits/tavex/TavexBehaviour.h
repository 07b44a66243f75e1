// Tavex, the state-machine kit: the base of its behaviours, which receive named events with
// one number as argument, and the listing of them on an object.
#pragma once

#include "host/World.h"

#include <string_view>
#include <vector>

namespace gloam {

class TavexBehaviour : public Behaviour {
public:
    static const char* StaticTypeName() { return "TavexBehaviour"; }
    // Hands the behaviour an event by name with its argument.
    virtual void RaiseEvent(std::string_view name, float argument) = 0;
};

// The kit's behaviours on `obj`, in the object's component order.
std::vector<TavexBehaviour*> TavexBehaviours(const GameObject& obj);

} // namespace gloam
