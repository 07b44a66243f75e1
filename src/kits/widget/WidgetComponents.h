// Registers the UI kit's component classes.
#pragma once

namespace gloam {
class Registry;
void RegisterWidgetComponents(Registry& r);
} // namespace gloam
