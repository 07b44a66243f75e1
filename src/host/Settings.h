// The settings visitor. Each component lists its settings once, with their scene-file names,
// in `Visit(SettingsVisitor&)`; the same list loads them from a scene file, dumps them and
// feeds the trace. Defaults live beside the fields as member initialisers.
#pragma once

#include "host/Assets.h"
#include "host/Handle.h"
#include "host/Math.h"

#include <concepts>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace gloam {

class GameObject;

// Settings that name something outside the object: a scene of the game's list or an input
// button. They read and write as texts; `gloam check` tests them against what exists.
enum class NameKind { Scene, Button };
struct SceneName : std::string {
    using std::string::string;
    SceneName(std::string s) : std::string(std::move(s)) {}
};
struct ButtonName : std::string {
    using std::string::string;
    ButtonName(std::string s) : std::string(std::move(s)) {}
};

// What a setting means, for the component reference and the editor schemas: a one-line text,
// and where it has them a unit and a range. Each part is optional:
//   v("DistancePlayer", DistancePlayer, {"how near the player opens it", "m", 0, 50});
struct SettingDoc {
    const char* text = "";
    const char* unit = "";
    double min = 0, max = 0;
    bool ranged = false;

    SettingDoc() = default;
    SettingDoc(const char* t, const char* u = "") : text(t), unit(u) {}
    SettingDoc(const char* t, const char* u, double lo, double hi)
        : text(t), unit(u), min(lo), max(hi), ranged(true) {}
    bool Empty() const { return !*text && !*unit && !ranged; }
};

class SettingsVisitor {
public:
    virtual ~SettingsVisitor() = default;

    virtual void Field(std::string_view name, bool& v) = 0;
    virtual void Field(std::string_view name, int& v) = 0;
    virtual void Field(std::string_view name, uint32_t& v) = 0;
    virtual void Field(std::string_view name, float& v) = 0;
    virtual void Field(std::string_view name, std::string& v) = 0;
    virtual void Field(std::string_view name, Vec2& v) = 0;
    virtual void Field(std::string_view name, Vec3& v) = 0;
    virtual void Field(std::string_view name, Color& v) = 0;
    virtual void Field(std::string_view name, LayerMask& v) = 0;
    virtual void EnumField(std::string_view name, int& v, std::span<const char* const> names) = 0;
    // A text naming a scene or a button; visitors that do not care see a plain text.
    virtual void NameField(std::string_view name, std::string& v, NameKind) { Field(name, v); }
    virtual void AssetField(std::string_view name, const Asset*& v, AssetKind kind) = 0;
    // `current` is the object the handle names now; `assign` points the handle at an
    // object's matching part and answers false when the object has none.
    virtual void HandleField(std::string_view name, GameObject* current, const char* typeName,
                             std::function<bool(GameObject*)> assign) = 0;

    // A nested record; false when there is nothing to visit (a loader whose key is absent).
    virtual bool BeginRecord(std::string_view name) = 0;
    virtual void EndRecord() = 0;
    // A list: answers the number of elements to visit (the loader's count, or `size`).
    // Elements are visited with an empty name after Element(i).
    virtual size_t BeginList(std::string_view name, size_t size) = 0;
    virtual void Element(size_t index) = 0;
    virtual void EndList() = 0;

    // The description of the setting visited next; only describers keep it.
    virtual void Describe(const SettingDoc&) {}

    template <class T> void operator()(std::string_view name, T& value);
    template <class T> void operator()(std::string_view name, T& value, const SettingDoc& doc);
};

template <class T>
concept VisitableRecord = requires(T& t, SettingsVisitor& v) {
    t.Visit(v);
};

// Enums are visited by name: their header defines `EnumNames(T)` returning the names in
// value order.
template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T t) {
    { EnumNames(t) } -> std::convertible_to<std::span<const char* const>>;
};

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };

// Points a handle at an object (its transform or its first component of the handle's kind);
// defined in Object.h.
template <class T> bool AssignHandle(Ref<T>& ref, GameObject* obj);
template <class T> GameObject* HandleObject(const Ref<T>& ref);

template <class T> void VisitSetting(SettingsVisitor& v, std::string_view name, T& value) {
    if constexpr (std::is_same_v<T, SceneName>) {
        v.NameField(name, value, NameKind::Scene);
    } else if constexpr (std::is_same_v<T, ButtonName>) {
        v.NameField(name, value, NameKind::Button);
    } else if constexpr (VisitableRecord<T>) {
        if (v.BeginRecord(name)) {
            value.Visit(v);
            v.EndRecord();
        }
    } else if constexpr (NamedEnum<T>) {
        int i = static_cast<int>(value);
        v.EnumField(name, i, EnumNames(value));
        value = static_cast<T>(i);
    } else if constexpr (IsVector<T>::value) {
        size_t n = v.BeginList(name, value.size());
        value.resize(n);
        for (size_t i = 0; i < n; ++i) {
            v.Element(i);
            VisitSetting(v, "", value[i]);
        }
        v.EndList();
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<Asset, std::remove_cv_t<std::remove_pointer_t<T>>>) {
        using A = std::remove_cv_t<std::remove_pointer_t<T>>;
        const Asset* a = value;
        v.AssetField(name, a, A::kKind);
        value = static_cast<T>(a);
    } else if constexpr (IsRef<T>::value) {
        using Target = typename IsRef<T>::Target;
        v.HandleField(name, HandleObject(value), Target::StaticTypeName(),
                      [&value](GameObject* o) { return AssignHandle(value, o); });
    } else {
        v.Field(name, value);
    }
}

template <class T> void SettingsVisitor::operator()(std::string_view name, T& value) {
    VisitSetting(*this, name, value);
}

template <class T>
void SettingsVisitor::operator()(std::string_view name, T& value, const SettingDoc& doc) {
    Describe(doc);
    VisitSetting(*this, name, value);
}

} // namespace gloam
