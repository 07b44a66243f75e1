// Registers the on-screen control components.
#pragma once

namespace gloam {
class Registry;
void RegisterControlComponents(Registry& r);
} // namespace gloam
