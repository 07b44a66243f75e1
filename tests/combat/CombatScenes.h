// Scene pieces shared by the weapons-and-damage tests: bullet templates of both kinds, the
// four effect templates, walls and bodies to shoot at, a gun to shoot with, and a probe that
// records every damage message reaching its object.
#pragma once

#include "combat/CombatComponents.h"
#include "combat/HitscanBulletNew.h"
#include "combat/HitscanBullet_1.h"
#include "host/Audio.h"
#include "host/Physics.h"
#include "host/Renderer.h"
#include "kits/shooter/DecalManager.h"
#include "kits/shooter/Firearm.h"
#include "kits/shooter/ObjectPool.h"
#include "kits/shooter/ShooterCombat.h"
#include "kits/shooter/ShooterLayers.h"
#include "kits/tavex/TavexComponents.h"
#include "kits/tavex/TavexMachine.h"
#include "support/TestGame.h"

#include <string>
#include <vector>

namespace gloam::test {

using json = nlohmann::json;

// Records each damage message that reaches its object, in arrival order.
class DamageProbe : public Behaviour {
    GLOAM_COMPONENT(DamageProbe)
public:
    std::vector<Value> received;
    const OpTable& Ops() const override {
        static const OpTable t{Bind("Damage", &DamageProbe::Damage)};
        return t;
    }
    void Damage(const Value& v) { received.push_back(v); }
};

inline void RegisterCombat(Registry& r) {
    RegisterShooterCombat(r);
    RegisterTavexComponents(r);
    RegisterCombatComponents(r);
    r.Add<DamageProbe>();
}

// The effect templates, one per surface kind, each a bare object named after itself.
inline TestGame& AddEffects(TestGame& g) {
    for (const char* fx : {"StoneFx", "MetallFx", "BloodFx", "DefaultFx"})
        g.TemplateAsset(fx, {{"name", fx}});
    return g;
}

inline json EffectSettings() {
    return {{"m_StoneTemplate", "StoneFx"},
            {"m_MetallTemplate", "MetallFx"},
            {"m_BloodTemplate", "BloodFx"},
            {"m_DefaultTemplate", "DefaultFx"}};
}

struct BulletSpec {
    std::string kind = "HitscanBulletNew";
    json settings = json::object(); // the bullet component's own settings
    bool renderer = true;
    bool audio = true;
};

// A bullet template named "Bullet": audio source and renderer first, so both are live when
// the bullet's own OnEnable runs on reuse.
inline json BulletTree(const BulletSpec& s) {
    json comps = json::array();
    if (s.audio) comps.push_back({{"type", "AudioSource"}, {"playOnAwake", false}});
    if (s.renderer) comps.push_back({{"type", "MeshRenderer"}});
    json bullet = {{"type", s.kind}};
    for (auto& [k, v] : s.settings.items())
        bullet[k] = v;
    comps.push_back(bullet);
    return {{"name", "Bullet"}, {"components", comps}};
}

inline TestGame& AddBullet(TestGame& g, const BulletSpec& s, const std::string& name = "Bullet") {
    json tree = BulletTree(s);
    tree["name"] = name;
    return g.TemplateAsset(name, tree);
}

// A static box to shoot at: `size` metres, centred at `pos`.
inline json Wall(const std::string& name, json pos, std::string tag = "Untagged", int layer = 0,
                 json size = {4, 4, 0.2}, json extra = json::array()) {
    json comps = json::array({{{"type", "BoxCollider"}, {"size", size}}});
    for (auto& e : extra)
        comps.push_back(e);
    return {
        {"name", name}, {"tag", tag}, {"layer", layer}, {"position", pos}, {"components", comps}};
}

// A gun at `pos` looking along +Z, on a root named `owner` (on `layer`).
inline json Gun(const std::string& owner, json pos, json firearm = json::object(), int layer = 0) {
    json f = {{"type", "Firearm"}, {"bulletTemplate", "Bullet"}, {"usePool", false}, {"ammo", -1}};
    for (auto& [k, v] : firearm.items())
        f[k] = v;
    return {{"name", owner},
            {"layer", layer},
            {"position", pos},
            {"children", json::array({{{"name", "Gun"}, {"components", json::array({f})}}})}};
}

inline Firearm& GunOf(TestGame& g, const std::string& owner) {
    return g.Get<Firearm>("/" + owner + "/Gun");
}

// Fires once and runs the frame in which a new bullet first starts and does its shot.
inline void Shoot(TestGame& g, const std::string& owner = "Player") {
    GunOf(g, owner).Fire();
    g.Step(1);
}

inline Vec3 V3(const json& j) {
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

} // namespace gloam::test
