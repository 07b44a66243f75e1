// Registers the interaction side of the shooter kit: player event handler and interactor.
#pragma once

namespace gloam {
class Registry;
void RegisterShooterInteraction(Registry& r);
} // namespace gloam
