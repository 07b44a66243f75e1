// Registers the settings and localisation components.
#pragma once

namespace gloam {
class Registry;
void RegisterSettingsComponents(Registry& r);
} // namespace gloam
