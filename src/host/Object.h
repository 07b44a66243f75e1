// Scene objects, their transforms and the component base class: what every component of the
// game is attached to and is called through.
#pragma once

#include "host/Handle.h"
#include "host/Math.h"
#include "host/Ops.h"
#include "host/Settings.h"
#include "host/Step.h"
#include "host/Value.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace gloam {

class World;
class GameObject;
class Component;
class Collider;
class Requirements;
struct Collision;

enum class Space { World, Self };

class Transform {
public:
    static const char* StaticTypeName() { return "Transform"; }

    GameObject& gameObject() const { return *owner_; }

    Vec3 localPosition() const { return localPos_; }
    Quat localRotation() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return QuatToEuler(localRot_); }
    void SetLocalPosition(const Vec3& p);
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s);
    void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(EulerToQuat(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    void SetEulerAngles(const Vec3& e) { SetRotation(EulerToQuat(e)); }
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    void Translate(const Vec3& delta, Space relativeTo = Space::Self);
    void Rotate(const Vec3& eulerDegrees, Space relativeTo = Space::Self);

    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    Transform* parent() const { return parent_; }
    // worldPositionStays keeps the world pose; otherwise the local pose is kept.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform& root();
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    std::span<Transform* const> children() const { return children_; }
    bool IsChildOf(const Transform& other) const;
    // A child path below this transform, "Leaf" or "Hinge/Leaf".
    Transform* Find(std::string_view path) const;

    // Bumped whenever this transform's world pose may have changed (its own or an
    // ancestor's change); lets the physics and other caches know when to re-read.
    uint64_t poseVersion() const { return version_; }
    // Asks the world to list this transform whenever its world pose may have changed (see
    // World::TakeMoved); the physics watches the transforms its colliders and bodies sit on.
    void Watch() { watched_ = true; }

    std::pair<const HandleTable*, HandleTable::Id> HandleOf() const;

private:
    friend class GameObject;
    friend class World;
    // `listSelf` false: its own move is not listed for the watchers (see World::WritePose).
    void MarkDirty(bool listSelf = true);
    void UpdateWorld() const;

    GameObject* owner_ = nullptr;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPos_{0};
    Quat localRot_ = Identity();
    Vec3 localScale_{1};
    mutable bool dirty_ = false;
    mutable Vec3 worldPos_{0};
    mutable Quat worldRot_ = Identity();
    mutable Vec3 worldScale_{1};
    uint64_t version_ = 1;
    bool watched_ = false;
    bool queued_ = false;
};

// The frame passes a component class takes part in. The world calls a component's Update,
// FixedUpdate and OnGUI only in the passes its class declares, e.g.
//     static constexpr FramePass kPasses = FramePass::Update | FramePass::OnGUI;
// (a derived class inherits its base's declaration); Component::SetPass switches one pass of
// one component at run time.
enum class FramePass : uint8_t { None = 0, Update = 1, FixedUpdate = 2, OnGUI = 4 };
constexpr FramePass operator|(FramePass a, FramePass b) {
    return static_cast<FramePass>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasPass(FramePass set, FramePass pass) {
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(pass)) != 0;
}
// Whether a class whose hook has the member-pointer type `Hook` declares its pass: a hook still
// Component's own needs none.
template <class Hook> constexpr bool DeclaresPassOf(FramePass declared, FramePass pass) {
    return std::is_same_v<Hook, void (Component::*)()> || HasPass(declared, pass);
}

// Declares the registry name of a component class, and checks that every frame hook it
// overrides has its pass declared.
#define GLOAM_COMPONENT(Name)                                                                      \
public:                                                                                            \
    static const char* StaticTypeName() {                                                          \
        return #Name;                                                                              \
    }                                                                                              \
    const char* TypeName() const override {                                                        \
        return #Name;                                                                              \
    }                                                                                              \
    ::gloam::FramePass DeclaredPasses() const override {                                           \
        static_assert(::gloam::DeclaresPassOf<decltype(&Name::Update)>(                            \
                          Name::kPasses, ::gloam::FramePass::Update),                              \
                      #Name " overrides Update: declare its passes, "                              \
                            "static constexpr FramePass kPasses = FramePass::Update;");            \
        static_assert(::gloam::DeclaresPassOf<decltype(&Name::FixedUpdate)>(                       \
                          Name::kPasses, ::gloam::FramePass::FixedUpdate),                         \
                      #Name " overrides FixedUpdate: declare its passes, "                         \
                            "static constexpr FramePass kPasses = FramePass::FixedUpdate;");       \
        static_assert(::gloam::DeclaresPassOf<decltype(&Name::OnGUI)>(Name::kPasses,               \
                                                                      ::gloam::FramePass::OnGUI),  \
                      #Name " overrides OnGUI: declare its passes, "                               \
                            "static constexpr FramePass kPasses = FramePass::OnGUI;");             \
        return Name::kPasses;                                                                      \
    }

class Component {
public:
    virtual ~Component() = default;
    // Components of one size come from one pool (ComponentPool.cpp): those of a class lie
    // together in memory in the order they were made, so a frame pass over them reads memory
    // in order rather than wherever the heap put each.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static const char* StaticTypeName() { return "Component"; }
    virtual const char* TypeName() const = 0;
    // The frame passes of this class (see FramePass); none unless the class declares them.
    static constexpr FramePass kPasses = FramePass::None;
    virtual FramePass DeclaredPasses() const = 0;

    // Settings under their scene-file names, with defaults as member initialisers.
    virtual void Visit(SettingsVisitor&) {}
    // The named operations this class answers.
    virtual const OpTable& Ops() const;
    // What this component needs of its object, its children and its settings to work, declared
    // as rules (host/Requirements.h): `gloam check` runs them on the built, unawakened tree and
    // the component reference lists them.
    virtual void Require(Requirements&) const {}

    // Lifecycle, called by the world. Awake at creation; OnEnable when the component becomes
    // enabled on an active object; Start just before its first Update; Update each frame;
    // FixedUpdate each physics step (those two only in the passes the class declares);
    // OnDisable and OnDestroy on the way out. The base hooks do nothing.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // During the physics step, for triggers on this object (or its body's colliders).
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    // Immediate-mode GUI passes, possibly several per frame (for classes declaring OnGUI).
    virtual void OnGUI() {}
    // The pointer pressed on, or dragged over, this object's collider.
    virtual void OnMouseDown() {}
    virtual void OnMouseDrag() {}

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const { return live_; }
    // Whether Start has run (the component has lived through a frame).
    bool started() const { return started_; }
    // Takes this component into one frame pass or out of it from the next pass on (a class
    // that only needs Update while something moves); it starts in its class's passes.
    void SetPass(FramePass pass, bool on);
    bool InPass(FramePass pass) const { return HasPass(passes_, pass); }

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    World& world() const;
    template <class T> T* GetComponent() const;

    // Hands a step created by one of this component's coroutines to the world. The part
    // before the step's first wait has already run.
    void StartStep(Step step);
    size_t runningSteps() const { return steps_.size(); }

    void LogInfo(std::string_view text) const;
    void LogWarning(std::string_view text) const;
    void LogError(std::string_view text) const;

    std::pair<const HandleTable*, HandleTable::Id> HandleOf() const;

private:
    friend class World;
    friend class GameObject;
    // What the frame passes read comes first, beside the class's table pointer.
    bool live_ = false; // enabled and on an active object
    bool started_ = false;
    bool removed_ = false;               // queued for removal at the end of the frame
    FramePass passes_ = FramePass::None; // the passes it takes part in now
    FramePass listed_ = FramePass::None; // the pass lists that hold it
    bool enabled_ = true;
    bool awoken_ = false;
    bool queued_ = false; // in the world's list of removals at the end of the frame
    uint32_t kind_ = 0;   // the world's list of components of its class
    GameObject* owner_ = nullptr;
    size_t index_ = 0;    // in the world's list of components
    size_t kindSlot_ = 0; // and its place in its class's list
    HandleTable::Id id_{};
    std::vector<uint32_t> steps_;
};

// A component with an enabled flag, as scene authors know it.
class Behaviour : public Component {};

class GameObject {
public:
    static const char* StaticTypeName() { return "GameObject"; }

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t);
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    World& world() const { return *world_; }
    int scene() const { return scene_; }
    // "/Root/Child"
    std::string Path() const;
    bool removed() const { return removed_; }

    std::span<const std::unique_ptr<Component>> components() const { return components_; }
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // This object and its descendants; inactive ones only when asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Adds a component; `init` fills its settings before Awake runs.
    template <class T, class Init> T& AddComponent(Init&& init);
    template <class T> T& AddComponent() {
        return AddComponent<T>([](T&) {});
    }
    Component& AddComponent(std::unique_ptr<Component> c);

    // Named messages: to this object; to it and then each ancestor; to it and all below.
    // Answers the number of receivers reached.
    int SendMessage(std::string_view name, const Value& arg = {}, bool requireReceiver = true);
    int SendMessageUpwards(std::string_view name, const Value& arg = {},
                           bool requireReceiver = true);
    int BroadcastMessage(std::string_view name, const Value& arg = {}, bool requireReceiver = true);

    std::pair<const HandleTable*, HandleTable::Id> HandleOf() const;

private:
    friend class World;
    friend class Transform;
    friend class Component;
    GameObject(World& w, std::string name);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false; // set when the object joins the world
    bool removed_ = false;
    int scene_ = 0;
    size_t slot_ = 0;     // in the world's list of objects
    size_t rootSlot_ = 0; // in the world's list of roots, while a root
    size_t tagSlot_ = 0;  // in the world's list of objects with its tag
    bool queued_ = false; // in the world's list of removals at the end of the frame
    HandleTable::Id id_{};
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    // The components answering the messages last sent here (bit i: components_[i]), so a
    // repeated send asks only its receivers; cleared whenever the list changes.
    struct Receivers {
        MessageId id = 0; // 0: none cached
        uint64_t mask = 0;
        const Op* first = nullptr; // the operation of the first receiver
    };
    Receivers receivers_[2];
    uint32_t componentsVersion_ = 0; // bumped when components_ changes
    void ComponentsChanged() {
        ++componentsVersion_;
        receivers_[0] = receivers_[1] = {};
    }
};

// The names of the operations the components of `obj` answer, in component order, and whether
// one of them answers `name`: what the checks of bindings, animation events and state-machine
// messages look a name up in.
std::vector<std::string> OperationNames(const GameObject& obj);
bool AnswersOperation(const GameObject& obj, std::string_view name);

template <class T> T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) return t;
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) out.push_back(t);
    return out;
}

template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive,
                                   bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (Transform* child : transform_.children_) {
        child->owner_->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T> T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (T* c = t->gameObject().template GetComponent<T>()) return c;
    return nullptr;
}

template <class T, class Init> T& GameObject::AddComponent(Init&& init) {
    auto c = std::make_unique<T>();
    T& ref = *c;
    init(ref);
    AddComponent(std::move(c));
    return ref;
}

template <class T> T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

inline Transform& Component::transform() const {
    return owner_->transform();
}

// Handle slots hold GameObject* for objects and transforms, Component* for components.
template <class T> T* FromHandleSlot(void* slot) {
    if constexpr (std::is_same_v<T, GameObject>) {
        return static_cast<GameObject*>(slot);
    } else if constexpr (std::is_same_v<T, Transform>) {
        return &static_cast<GameObject*>(slot)->transform();
    } else {
        return dynamic_cast<T*>(static_cast<Component*>(slot));
    }
}

template <class T> bool AssignHandle(Ref<T>& ref, GameObject* obj) {
    if (!obj) {
        ref = nullptr;
        return true;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
        ref = obj;
    } else if constexpr (std::is_same_v<T, Transform>) {
        ref = &obj->transform();
    } else {
        T* c = obj->GetComponent<T>();
        if (!c) return false;
        ref = c;
    }
    return true;
}

template <class T> GameObject* HandleObject(const Ref<T>& ref) {
    T* p = ref.Get();
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
        return p;
    } else {
        return &p->gameObject();
    }
}

} // namespace gloam
