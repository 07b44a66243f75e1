// Every component class the game registers, in one registry built on first use and kept for the
// whole run: what the benchmarks that load whole games build their engines with.
#pragma once

#include "Components.h"
#include "host/Registry.h"

namespace gloam::bench {

inline const Registry& GameRegistry() {
    static const Registry registry = [] {
        Registry r;
        RegisterAllComponents(r);
        return r;
    }();
    return registry;
}

} // namespace gloam::bench
