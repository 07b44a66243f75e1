// Component classes by their scene-file type name. Each library registers its classes once
// (RegisterEngineComponents, RegisterDoorComponents, ...); scene files then name them.
#pragma once

#include "host/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

class Registry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T> void Add() {
        factories_[T::StaticTypeName()] = [] { return std::make_unique<T>(); };
    }
    void Add(std::string name, Factory f) { factories_[std::move(name)] = std::move(f); }

    std::unique_ptr<Component> Create(std::string_view type) const {
        auto it = factories_.find(type);
        return it == factories_.end() ? nullptr : it->second();
    }
    bool Has(std::string_view type) const { return factories_.find(type) != factories_.end(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& [n, f] : factories_)
            out.push_back(n);
        return out;
    }

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

// The engine's own components: colliders, rigid body, audio source, animation, camera, button.
void RegisterEngineComponents(Registry& r);

} // namespace gloam
