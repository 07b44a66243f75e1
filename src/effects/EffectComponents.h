// Registers the ambient-effect components.
#pragma once

namespace gloam {
class Registry;
void RegisterEffectComponents(Registry& r);
} // namespace gloam
