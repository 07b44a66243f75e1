// The health counter's operations.
#include "combat/HealthController.h"

#include "host/Requirements.h"

namespace gloam {

// Offers Damage as an operation called by name, and has a starting health of zero or less
// reported.
void HealthController::Require(Requirements& r) const {
    r.Above("health", health, 0, "the object starts dead");
}
const OpTable& HealthController::Ops() const {
    static const OpTable t{Bind("Damage", &HealthController::Damage)};
    return t;
}

} // namespace gloam
