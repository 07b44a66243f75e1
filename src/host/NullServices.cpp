// The stand-in services a world starts with.
#include "host/NullServices.h"
#include "host/World.h"

namespace gloam {

Prefs::Kind MemoryPrefs::KindOf(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return Kind::Missing;
    return it->second.index() == 0 ? Kind::Text : it->second.index() == 1 ? Kind::Int : Kind::Float;
}
std::string MemoryPrefs::GetString(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return {};
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    if (auto* i = std::get_if<int64_t>(&it->second)) return std::to_string(*i);
    return std::to_string(std::get<double>(it->second));
}
int64_t MemoryPrefs::GetInt(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return 0;
    if (auto* i = std::get_if<int64_t>(&it->second)) return *i;
    if (auto* d = std::get_if<double>(&it->second)) return static_cast<int64_t>(*d);
    return std::atoll(std::get<std::string>(it->second).c_str());
}
double MemoryPrefs::GetFloat(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return 0;
    if (auto* d = std::get_if<double>(&it->second)) return *d;
    if (auto* i = std::get_if<int64_t>(&it->second)) return static_cast<double>(*i);
    return std::atof(std::get<std::string>(it->second).c_str());
}
std::vector<std::string> MemoryPrefs::Keys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : values_)
        out.push_back(k);
    return out;
}

bool NullScenes::LoadSceneAsync(std::string_view name, const Component* requester) {
    world_.log().Error("Scene '" + std::string(name) +
                       "' couldn't be loaded: no scene list is attached" +
                       (requester ? std::string(" (asked for by ") + requester->TypeName() +
                                        " on " + requester->gameObject().Path() + ")"
                                  : std::string()));
    return false;
}

GameObject* NullScenes::Instantiate(const Template& t, const Vec3&, const Quat&, Transform*) {
    world_.log().Error("Template '" + t.name +
                       "' couldn't be spawned: no scene loader is attached");
    return nullptr;
}

} // namespace gloam
