// Scene pieces for the shooter kit's combat tests: a projectile that records what the firing
// component did to it and when, and a gun to fire it.
#pragma once

#include "host/Audio.h"
#include "host/Renderer.h"
#include "kits/shooter/DamageHandler.h"
#include "kits/shooter/DecalManager.h"
#include "kits/shooter/Firearm.h"
#include "kits/shooter/ObjectPool.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/shooter/ShooterLayers.h"
#include "kits/shooter/ShooterTimer.h"
#include "support/TestGame.h"

#include <set>
#include <vector>

namespace gloam::test {

using json = nlohmann::json;

// Records its enablings and the pose and scale it had when "SetSource" reached it.
class ProbeProjectile : public Behaviour {
    GLOAM_COMPONENT(ProbeProjectile)
public:
    int enables = 0;
    int starts = 0;
    Ref<Transform> source;
    Vec3 scaleAtSource{0};
    Quat rotationAtSource = Identity();
    const OpTable& Ops() const override {
        static const OpTable t{Bind("SetSource", &ProbeProjectile::SetSource)};
        return t;
    }
    void OnEnable() override { ++enables; }
    void Start() override { ++starts; }
    void SetSource(Ref<Transform> s) {
        source = s;
        scaleAtSource = transform().localScale();
        rotationAtSource = transform().rotation();
    }
};

inline void RegisterShooterCombatTests(Registry& r) {
    RegisterShooterCombat(r);
    r.Add<ProbeProjectile>();
}

inline TestGame& AddProbeProjectile(TestGame& g, json scale = {2, 2, 2}) {
    return g.TemplateAsset(
        "Probe",
        {{"name", "Probe"},
         {"scale", scale},
         {"components", json::array({{{"type", "MeshRenderer"}}, {{"type", "ProbeProjectile"}}})}});
}

// A player root with a gun child carrying the firing component.
inline json Shooter(json firearm = json::object(), json rotation = {0, 0, 0}) {
    json f = {{"type", "Firearm"}, {"bulletTemplate", "Probe"}};
    for (auto& [k, v] : firearm.items())
        f[k] = v;
    return {{"name", "Player"},
            {"children", json::array({{{"name", "Gun"},
                                       {"position", {0, 1.5, 0}},
                                       {"rotation", rotation},
                                       {"components", json::array({f})}}})}};
}

inline std::vector<GameObject*> Named(World& w, const std::string& name, bool activeOnly = true) {
    std::vector<GameObject*> out;
    w.ForEachObject(
        [&](GameObject& o) {
            if (o.name() == name) out.push_back(&o);
        },
        !activeOnly);
    return out;
}

} // namespace gloam::test
