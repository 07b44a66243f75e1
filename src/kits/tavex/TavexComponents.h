// Registers Tavex, the state-machine kit.
#pragma once

namespace gloam {
class Registry;
void RegisterTavexComponents(Registry& r);
} // namespace gloam
