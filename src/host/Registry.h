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

    // A class is made through a plain function, so a library that registers many classes
    // compiles one constructor call for each and the map's code once (Registry.cpp).
    template <class T> void Add() {
        AddClass(T::StaticTypeName(), [] { return std::unique_ptr<Component>(new T()); });
    }
    void Add(std::string name, Factory f);

    std::unique_ptr<Component> Create(std::string_view type) const;
    bool Has(std::string_view type) const;
    std::vector<std::string> Names() const;

private:
    void AddClass(const char* name, std::unique_ptr<Component> (*make)());
    std::map<std::string, Factory, std::less<>> factories_;
};

// The engine's own components: colliders, rigid body, audio source, animation, camera, button.
void RegisterEngineComponents(Registry& r);

} // namespace gloam
