// Registration of the engine's own component classes.
#include "host/Registry.h"

#include "host/Animation.h"
#include "host/Audio.h"
#include "host/Button.h"
#include "host/Camera.h"
#include "host/Dropdown.h"
#include "host/GUITexture.h"
#include "host/Light.h"
#include "host/Physics.h"
#include "host/Renderer.h"
#include "host/TrailRenderer.h"

namespace gloam {

void RegisterEngineComponents(Registry& r) {
    r.Add<BoxCollider>();
    r.Add<SphereCollider>();
    r.Add<CapsuleCollider>();
    r.Add<RigidBody>();
    r.Add<AudioSource>();
    r.Add<Animation>();
    r.Add<Camera>();
    r.Add<Button>();
    r.Add<Dropdown>();
    r.Add<MeshRenderer>();
    r.Add<Light>();
    r.Add<TrailRenderer>();
    r.Add<GUITexture>();
}

} // namespace gloam
