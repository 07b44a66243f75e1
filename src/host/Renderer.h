// Renderers: what draws an object. Headless, a renderer is its enabled flag and a tint whose
// alpha fades marks out; enabling and disabling show in the trace.
#pragma once

#include "host/Object.h"

namespace gloam {

class Renderer : public Behaviour {
public:
    static const char* StaticTypeName() { return "Renderer"; }
    Color color{1, 1, 1, 1};

    void Visit(SettingsVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

// A renderer drawing the object's mesh.
class MeshRenderer : public Renderer {
    GLOAM_COMPONENT(MeshRenderer)
};

} // namespace gloam
