// The health counter's operations.
#include "combat/HealthController.h"

namespace gloam {

const OpTable& HealthController::Ops() const {
    static const OpTable t{Bind("Damage", &HealthController::Damage)};
    return t;
}

} // namespace gloam
