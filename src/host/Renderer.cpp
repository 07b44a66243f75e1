// Renderer settings and trace lines.
#include "host/Renderer.h"

#include "host/World.h"

namespace gloam {

// Exposes the tint as a setting and reports each enabling and disabling to the trace.
void Renderer::Visit(SettingsVisitor& v) {
    v("color", color, {"the colour the object is drawn in"});
}

void Renderer::OnEnable() {
    // Tested first so that no path is built while tracing is off.
    if (world().trace().On())
        world().trace().Emit("renderer", {{"obj", gameObject().Path()}, {"enabled", true}});
}

void Renderer::OnDisable() {
    if (world().trace().On())
        world().trace().Emit("renderer", {{"obj", gameObject().Path()}, {"enabled", false}});
}

} // namespace gloam
