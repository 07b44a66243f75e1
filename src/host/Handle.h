// Weak, generation-checked handles to scene objects and components. A handle to a removed
// thing reads as absent; two absent handles compare equal; using an absent one throws
// MissingReference, which the frame loop catches and logs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace gloam {

class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

// Slots for everything a handle can point at. A slot's generation changes when its
// occupant is removed, so stale handles can tell.
class HandleTable {
public:
    struct Id {
        uint32_t index = 0;
        uint32_t generation = 0; // 0 never names a live slot
    };

    Id Add(void* target);
    void Remove(Id id);
    void* Get(Id id) const {
        if (id.generation == 0 || id.index >= slots_.size()) return nullptr;
        const Slot& s = slots_[id.index];
        return s.generation == id.generation ? s.target : nullptr;
    }

private:
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// What a use of an absent handle says: one that was never set and one whose object was
// removed are different faults with different fixes. `setting`, when the caller knows it,
// names the handle's setting.
std::string MissingText(const char* typeName, bool wasSet, const std::string& setting = {});
[[noreturn]] void ThrowMissing(const char* typeName, bool wasSet = true);

// Turns a slot's stored pointer into a T*; defined in Object.h for scene objects,
// transforms and components.
template <class T> T* FromHandleSlot(void* slot);

// T is GameObject, Transform or a component class; each has Handle() returning its
// table and id (see Object.h).
class GameObject;
class Transform;
template <class T>
concept SceneNode = std::is_same_v<T, GameObject> || std::is_same_v<T, Transform>;

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U>
    requires(!SceneNode<T>) &&
        (!SceneNode<U>)&&(!std::is_same_v<T, U>)&&std::is_base_of_v<T, U> Ref(const Ref<U>& other)
        : table_(other.table_),
    id_(other.id_) {}

    T* Get() const {
        void* p = table_ ? table_->Get(id_) : nullptr;
        return p ? FromHandleSlot<T>(p) : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsAbsent() const { return Get() == nullptr; }
    // Whether the handle was ever pointed at something (that may have been removed since).
    bool WasSet() const { return table_ != nullptr; }

    // Use of an absent handle is an engine-misuse error, reported as MissingReference.
    T& operator*() const { return Deref(); }
    T* operator->() const { return &Deref(); }
    T& Deref() const {
        T* p = Get();
        if (!p) ThrowMissing(T::StaticTypeName(), WasSet());
        return *p;
    }

    friend bool operator==(const Ref& a, const Ref& b) {
        T* pa = a.Get();
        T* pb = b.Get();
        return pa == pb;
    }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

    void Reset(T* target) {
        if (!target) {
            table_ = nullptr;
            id_ = {};
            return;
        }
        auto h = target->HandleOf();
        table_ = h.first;
        id_ = h.second;
    }

private:
    template <class U> friend class Ref;

    const HandleTable* table_ = nullptr;
    HandleTable::Id id_{};
};

} // namespace gloam
