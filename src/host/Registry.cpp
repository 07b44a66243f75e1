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

// Fills and reads one map from type name to factory: AddClass and Add write an entry, while
// Create, Has and Names look it up. Registering a name again replaces its earlier factory.
void Registry::AddClass(const char* name, std::unique_ptr<Component> (*make)()) {
    factories_[name] = make;
}

void Registry::Add(std::string name, Factory f) {
    factories_[std::move(name)] = std::move(f);
}

std::unique_ptr<Component> Registry::Create(std::string_view type) const {
    auto it = factories_.find(type);
    // An unknown type gives a null pointer, so a caller has to test the result before using it.
    return it == factories_.end() ? nullptr : it->second();
}

bool Registry::Has(std::string_view type) const {
    return factories_.find(type) != factories_.end();
}

// The map is ordered, so names come out sorted, whatever order the classes were registered in.
std::vector<std::string> Registry::Names() const {
    std::vector<std::string> out;
    for (auto& [n, f] : factories_)
        out.push_back(n);
    return out;
}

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
