// Registers the dialogue kit's component classes.
#pragma once

namespace gloam {
class Registry;
void RegisterTalkworkComponents(Registry& r);
} // namespace gloam
