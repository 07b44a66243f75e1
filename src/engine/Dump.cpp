// Writing the world and the preference store as JSON.
#include "engine/Dump.h"

#include "engine/JsonSettings.h"
#include "host/World.h"

namespace gloam {

using nlohmann::json;

static json V(const Vec3& v) {
    return {v.x, v.y, v.z};
}

nlohmann::json DumpWorld(World& world) {
    json objects = json::array();
    world.ForEachObject([&](GameObject& o) {
        json comps = json::array();
        for (auto& c : o.components()) {
            JsonWriter w;
            c->Visit(w);
            json entry = {{"type", c->TypeName()}, {"enabled", c->enabled()}};
            for (auto& [k, v] : w.result.items())
                entry[k] = v;
            comps.push_back(std::move(entry));
        }
        objects.push_back({{"path", o.Path()},
                           {"active", o.activeSelf()},
                           {"activeInHierarchy", o.activeInHierarchy()},
                           {"tag", o.tag()},
                           {"layer", o.layer()},
                           {"position", V(o.transform().position())},
                           {"rotation", V(o.transform().eulerAngles())},
                           {"scale", V(o.transform().lossyScale())},
                           {"components", std::move(comps)}});
    });
    return {{"scene", world.scenes().ActiveSceneName()},
            {"frame", world.time().frameCount},
            {"time", world.time().time},
            {"objects", std::move(objects)},
            {"prefs", DumpPrefs(world)}};
}

nlohmann::json DumpPrefs(World& world) {
    json out = json::object();
    Prefs& p = world.prefs();
    for (const std::string& k : p.Keys()) {
        switch (p.KindOf(k)) {
        case Prefs::Kind::Int:
            out[k] = p.GetInt(k);
            break;
        case Prefs::Kind::Float:
            out[k] = p.GetFloat(k);
            break;
        default:
            out[k] = p.GetString(k);
            break;
        }
    }
    return out;
}

} // namespace gloam
