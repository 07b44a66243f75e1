// The dialogue presentation components, by scene-file name.
#pragma once

namespace gloam {
class Registry;
void RegisterDialogueComponents(Registry& r);
} // namespace gloam
