// Transforms (with a cached world pose), scene objects and the component base.
#include "host/Object.h"

#include "host/World.h"

#include <glm/gtx/quaternion.hpp>

namespace gloam {

// ---------------------------------------------------------------- Transform

void Transform::MarkDirty(bool listSelf) {
    dirty_ = true;
    ++version_;
    if (listSelf && watched_ && !queued_) {
        queued_ = true;
        owner_->world().moved_.emplace_back(owner_);
    }
    for (Transform* c : children_)
        c->MarkDirty();
}

void Transform::UpdateWorld() const {
    // A clean transform has only clean ancestors, since MarkDirty reaches the whole subtree and
    // the parent is updated first below. Stopping here is therefore enough.
    if (!dirty_) return;
    if (parent_) {
        parent_->UpdateWorld();
        worldRot_ = parent_->worldRot_ * localRot_;
        worldScale_ = parent_->worldScale_ * localScale_;
        // Scale, then rotate, then offset. With an unrotated parent at x = 10 and scale 2, a local
        // x of 1 lands at 10 + 2 * 1 = 12.
        worldPos_ = parent_->worldPos_ + parent_->worldRot_ * (parent_->worldScale_ * localPos_);
    } else {
        worldRot_ = localRot_;
        worldScale_ = localScale_;
        worldPos_ = localPos_;
    }
    dirty_ = false;
}

void Transform::SetLocalPosition(const Vec3& p) {
    localPos_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
    // Normalized so that repeated Rotate calls do not let rounding errors build up into a
    // quaternion that is no longer a pure rotation.
    localRot_ = glm::normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
    localScale_ = s;
    MarkDirty();
}

Vec3 Transform::position() const {
    UpdateWorld();
    return worldPos_;
}
Quat Transform::rotation() const {
    UpdateWorld();
    return worldRot_;
}
Vec3 Transform::lossyScale() const {
    UpdateWorld();
    return worldScale_;
}

// Divides per axis and gives 0 where the divisor is 0. A parent flattened to zero scale has lost
// that axis, and this keeps infinities and NaN out of the local values.
static Vec3 SafeDiv(const Vec3& a, const Vec3& b) {
    auto d = [](float x, float y) { return y == 0 ? 0.0f : x / y; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}

void Transform::SetPosition(const Vec3& p) {
    if (parent_) {
        parent_->UpdateWorld();
        // Undoes the steps of UpdateWorld in reverse order. With the parent at x = 10 and scale 2,
        // a world x of 12 gives (12 - 10) / 2 = 1.
        localPos_ = SafeDiv(glm::inverse(parent_->worldRot_) * (p - parent_->worldPos_),
                            parent_->worldScale_);
    } else {
        localPos_ = p;
    }
    MarkDirty();
}

void Transform::SetRotation(const Quat& q) {
    if (parent_) {
        parent_->UpdateWorld();
        localRot_ = glm::normalize(glm::inverse(parent_->worldRot_) * q);
    } else {
        localRot_ = glm::normalize(q);
    }
    MarkDirty();
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetRotation(q);
    SetPosition(p);
}

void Transform::Translate(const Vec3& delta, Space relativeTo) {
    // A Self delta is turned by the rotation but not scaled, so its length is in world units.
    SetPosition(position() + (relativeTo == Space::Self ? rotation() * delta : delta));
}

void Transform::Rotate(const Vec3& eulerDegrees, Space relativeTo) {
    const Quat r = EulerToQuat(eulerDegrees);
    // Multiplying on the right turns about the object's own axes; on the left, as below, about the
    // world's.
    if (relativeTo == Space::Self)
        SetLocalRotation(localRot_ * r);
    else
        SetRotation(r * rotation());
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
    UpdateWorld();
    return worldPos_ + worldRot_ * (worldScale_ * p);
}

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    UpdateWorld();
    return SafeDiv(glm::inverse(worldRot_) * (p - worldPos_), worldScale_);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // A tree being removed keeps its shape until it is gone, and takes no new members.
    if (owner_->removed() || (newParent && newParent->owner_->removed())) return;
    // The walk starts at newParent itself, so parenting a transform to itself is refused as well.
    for (Transform* t = newParent; t; t = t->parent_)
        if (t == this) return; // never parent under one's own descendant
    // The world pose must be read before parent_ changes; afterwards these calls could compute it
    // from the new parent.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    World& w = owner_->world();
    if (parent_) {
        std::erase(parent_->children_, this);
    } else {
        // An object is either in its parent's children_ or in the world's list of roots, so it
        // leaves one before joining the other.
        w.UnlistRoot(*owner_);
    }
    parent_ = newParent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        w.ListRoot(*owner_);
    }
    if (worldPositionStays) {
        if (parent_) {
            parent_->UpdateWorld();
            // Keeps the apparent size: world scale 2 under a parent of scale 4 becomes local scale
            // 0.5.
            localScale_ = SafeDiv(ws, parent_->worldScale_);
        } else {
            localScale_ = ws;
        }
        MarkDirty();
        SetRotation(wr);
        SetPosition(wp);
    } else {
        // The local values stay, so the world pose shifts to follow the new parent.
        MarkDirty();
    }
    // A root has no parent to switch it off, so it passes true.
    w.RefreshActive(*owner_, parent_ ? parent_->owner_->activeInHierarchy() : true);
    // Colliders may now belong to another body.
    for (Collider* c : owner_->GetComponentsInChildren<Collider>(true))
        if (c->isActiveAndEnabled()) w.physics().ColliderChanged(*c);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

// Counts a transform as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    // Takes one name per turn: "Arm/Hand" looks for "Arm" among the children, then for "Hand"
    // below it. An empty path returns this transform. The first child of a matching name is taken,
    // with no return to a later sibling of the same name if the rest of the path fails.
    while (!path.empty() && t) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->owner_->name() == part) {
                next = c;
                break;
            }
        t = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

std::pair<const HandleTable*, HandleTable::Id> Transform::HandleOf() const {
    // A transform has no slot of its own: it shares its object's, so handles to both become absent
    // together.
    return owner_->HandleOf();
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(World& w, std::string name) : world_(&w), name_(std::move(name)) {
    transform_.owner_ = this;
}

void GameObject::SetTag(std::string t) {
    if (t == tag_) return;
    // The world lists objects by tag; a removed object is listed no more.
    if (!removed_) world_->UnlistTag(*this);
    // Changed between the two calls so that the object is unlisted under its old tag and listed
    // under the new one.
    tag_ = std::move(t);
    if (!removed_) world_->ListTag(*this);
}

void GameObject::SetLayer(int layer) {
    // The same range as the bits of LayerMask; other numbers leave the layer as it was.
    if (layer < 0 || layer > 31) return;
    layer_ = layer;
    for (Collider* c : GetComponents<Collider>())
        if (c->isActiveAndEnabled()) world_->physics().ColliderChanged(*c);
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    // Written before the refresh, so this line precedes any that components emit in response to
    // it.
    if (world_->trace().On()) world_->trace().Emit("active", {{"obj", Path()}, {"value", on}});
    Transform* p = transform_.parent();
    // Only the object's own flag was set above. Under an inactive parent it stays inactive in the
    // hierarchy even when switched on.
    world_->RefreshActive(*this, p ? p->gameObject().activeInHierarchy() : true);
}

std::string GameObject::Path() const {
    std::string out;
    std::vector<const GameObject*> chain;
    // Collects from the object up to its root; the reversed loop then writes the root first, as in
    // "/Robot/Arm/Hand".
    for (const Transform* t = &transform_; t; t = t->parent())
        chain.push_back(&t->gameObject());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += '/';
        out += (*it)->name_;
    }
    return out;
}

Component& GameObject::AddComponent(std::unique_ptr<Component> c) {
    Component& ref = *c;
    c->owner_ = this;
    c->id_ = world_->handles_.Add(c.get());
    components_.push_back(std::move(c));
    ComponentsChanged();
    world_->Register(ref);
    return ref;
}

int GameObject::SendMessage(std::string_view name, const Value& arg, bool requireReceiver) {
    return world_->Send(*this, name, arg, requireReceiver);
}
int GameObject::SendMessageUpwards(std::string_view name, const Value& arg, bool requireReceiver) {
    return world_->SendUpwards(*this, name, arg, requireReceiver);
}
int GameObject::BroadcastMessage(std::string_view name, const Value& arg, bool requireReceiver) {
    return world_->Broadcast(*this, name, arg, requireReceiver);
}

std::vector<std::string> OperationNames(const GameObject& obj) {
    std::vector<std::string> names;
    // Follows component order and keeps duplicates: an operation offered by two components is
    // listed twice.
    for (const auto& c : obj.components())
        for (const Op& op : c->Ops().All())
            names.push_back(op.name);
    return names;
}

bool AnswersOperation(const GameObject& obj, std::string_view name) {
    for (const auto& c : obj.components())
        for (const Op& op : c->Ops().All())
            if (op.name == name) return true;
    return false;
}

std::pair<const HandleTable*, HandleTable::Id> GameObject::HandleOf() const {
    return {&world_->handles_, id_};
}

// ---------------------------------------------------------------- Component

const OpTable& Component::Ops() const {
    // One empty table serves all components that do not override this; being static, it outlives
    // the returned reference.
    static const OpTable empty;
    return empty;
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Before waking or after removal only the flag changes. Otherwise the component is live only
    // while its object is active in the hierarchy too.
    if (awoken_ && !removed_) world().SetLive(*this, on && owner_->activeInHierarchy());
}

void Component::SetPass(FramePass pass, bool on) {
    for (FramePass p : {FramePass::Update, FramePass::FixedUpdate, FramePass::OnGUI}) {
        if (!HasPass(pass, p)) continue;
        const auto bits = static_cast<uint8_t>(passes_);
        passes_ = static_cast<FramePass>(on ? bits | static_cast<uint8_t>(p)
                                            : bits & ~static_cast<uint8_t>(p));
        if (on && owner_) world().JoinPass(*this, p);
    }
}

World& Component::world() const {
    return owner_->world();
}

void Component::StartStep(Step step) {
    world().StartStep(*this, std::move(step));
}

void Component::LogInfo(std::string_view text) const {
    world().log().Info(text);
}
void Component::LogWarning(std::string_view text) const {
    world().log().Warning(text);
}
void Component::LogError(std::string_view text) const {
    world().log().Error(text);
}

std::pair<const HandleTable*, HandleTable::Id> Component::HandleOf() const {
    // Unlike a transform, each component has its own id, so its handle can become absent while the
    // object remains.
    return {&owner_->world().handles_, id_};
}

} // namespace gloam
