// Registers the physical-prop components.
#pragma once

namespace gloam {
class Registry;
void RegisterPropComponents(Registry& r);
} // namespace gloam
