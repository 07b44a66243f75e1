// Collider and rigid-body components: settings, and forwarding to the engine's physics.
#include "host/Physics.h"

#include "host/Requirements.h"
#include "host/World.h"

namespace gloam {

// Collider and rigid-body components hold their settings as plain fields, list them by name in
// Visit and state their limits in Require. The simulation sits behind the world's physics service:
// enabling, disabling, destroying or changing a component sends a notice carrying only the
// component itself, and velocities, forces and torques are passed straight on. A field written
// from code therefore sends no notice until SettingsChanged is called. Collider switches, forces
// and torques also go to the trace while it is on.
const std::span<const char* const> EnumNames(ForceMode) {
    static const char* const names[] = {"Force", "Acceleration", "Impulse", "VelocityChange"};
    return names;
}

// The search starts at the collider's own object, so a body there wins over one higher up. It
// skips components marked removed but does not look at the object's own flag, hence the second
// test. If the nearest body's object is removed the answer is null; the search does not go on to a
// farther body. A disabled body still counts.
RigidBody* Collider::attachedRigidbody() const {
    RigidBody* b = gameObject().GetComponentInParent<RigidBody>();
    return b && !b->gameObject().removed() ? b : nullptr;
}

void Collider::Visit(SettingsVisitor& v) {
    v("center", center, {"centre of the shape in the object's local space", "m"});
    v("isTrigger", isTrigger, {"true: reports entries and exits instead of blocking"});
}
// The trace's "collider" line: switches after the first frame; a scene's own load and the
// removal of an object are not news.
static void TraceSwitch(Collider& c, bool enabled) {
    // OnEnable during a load comes before Start, so started() is still false then and nothing is
    // written. The trace is asked before the path is built.
    if (c.started() && !c.gameObject().removed() && c.world().trace().On())
        c.world().trace().Emit("collider", {{"obj", c.gameObject().Path()}, {"enabled", enabled}});
}
void Collider::OnEnable() {
    world().physics().ColliderChanged(*this);
    TraceSwitch(*this, true);
}
void Collider::OnDisable() {
    world().physics().ColliderChanged(*this);
    TraceSwitch(*this, false);
}
void Collider::OnDestroy() {
    world().physics().ColliderRemoved(*this);
}
void Collider::SettingsChanged() {
    world().physics().ColliderChanged(*this);
}

void BoxCollider::Visit(SettingsVisitor& v) {
    // The base part goes first, so center and isTrigger are listed ahead of the box's own setting;
    // without this call they would not be visited at all.
    Collider::Visit(v);
    v("size", size, {"box edge lengths along local x, y and z", "m"});
}
void BoxCollider::Require(Requirements& r) const {
    const char* why = "a box cannot have a negative edge";
    r.AtLeast("size.x", size.x, 0, why);
    r.AtLeast("size.y", size.y, 0, why);
    r.AtLeast("size.z", size.z, 0, why);
}
void SphereCollider::Visit(SettingsVisitor& v) {
    Collider::Visit(v);
    v("radius", radius, {"sphere or capsule radius", "m"});
}
void SphereCollider::Require(Requirements& r) const {
    r.Above("radius", radius, 0, "a sphere without a radius touches nothing");
}
void CapsuleCollider::Visit(SettingsVisitor& v) {
    Collider::Visit(v);
    v("radius", radius, {"sphere or capsule radius", "m"});
    v("height", height, {"capsule length, end to end", "m"});
    v("direction", direction, {"the axis the capsule lies along: 0 = x, 1 = y, 2 = z", "", 0, 2});
}
void CapsuleCollider::Require(Requirements& r) const {
    r.Above("radius", radius, 0, "a capsule without a radius touches nothing");
    r.AtLeast("height", height, 0, "a capsule cannot be shorter than nothing");
    r.Within("direction", direction, 0, 2, "it names the x, y or z axis");
}

// These flags have no link to their body, so code that changes one must call the body's
// SettingsChanged afterwards.
void RigidbodyConstraints::Visit(SettingsVisitor& v) {
    v("freezePositionX", freezePositionX, {"the body does not move along world x"});
    v("freezePositionY", freezePositionY, {"the body does not move along world y"});
    v("freezePositionZ", freezePositionZ, {"the body does not move along world z"});
    v("freezeRotationX", freezeRotationX, {"the body does not turn about world x"});
    v("freezeRotationY", freezeRotationY, {"the body does not turn about world y"});
    v("freezeRotationZ", freezeRotationZ, {"the body does not turn about world z"});
}

void RigidBody::Visit(SettingsVisitor& v) {
    v("mass", mass, {"mass of the body", "kg"});
    v("drag", drag, {"linear damping", "1/s"});
    v("angularDrag", angularDrag, {"angular damping", "1/s"});
    v("useGravity", useGravity, {"gravity pulls the body"});
    v("isKinematic", isKinematic, {"moved by its transform only, pushing others but not pushed"});
    v("maxAngularVelocity", maxAngularVelocity, {"top turning speed", "rad/s"});
    v("constraints", constraints, {"axes the body may not move or turn along"});
    // The scene's "velocity" fills initialVelocity, a separate field from what velocity() returns,
    // which is asked of the physics service on each call.
    v("velocity", initialVelocity, {"velocity at start", "m/s"});
}
void RigidBody::Require(Requirements& r) const {
    // The rule depends on two fields, so the verdict is worked out here: mass 0 passes with
    // isKinematic true and fails with it false.
    r.Value("mass", isKinematic || mass > 0, Requirements::Shown(mass),
            "above 0 unless isKinematic", "a body without mass cannot be pushed or fall");
    r.AtLeast("drag", drag, 0, "negative damping speeds the body up without end");
    r.AtLeast("angularDrag", angularDrag, 0, "negative damping spins the body up without end");
    r.AtLeast("maxAngularVelocity", maxAngularVelocity, 0, "it is a top speed");
}
void RigidBody::OnEnable() {
    world().physics().BodyChanged(*this);
}
void RigidBody::OnDisable() {
    world().physics().BodyChanged(*this);
}
void RigidBody::OnDestroy() {
    world().physics().BodyRemoved(*this);
}
void RigidBody::SettingsChanged() {
    world().physics().BodyChanged(*this);
}

Vec3 RigidBody::velocity() const {
    return world().physics().GetVelocity(*this);
}
void RigidBody::SetVelocity(const Vec3& v) {
    world().physics().SetVelocity(*this, v);
}
Vec3 RigidBody::angularVelocity() const {
    return world().physics().GetAngularVelocity(*this);
}
void RigidBody::SetAngularVelocity(const Vec3& w) {
    world().physics().SetAngularVelocity(*this, w);
}
void RigidBody::SetKinematic(bool k) {
    // The field must be set before the notice, which does not carry the new value.
    isKinematic = k;
    SettingsChanged();
}
void RigidBody::SetUseGravity(bool g) {
    useGravity = g;
    SettingsChanged();
}

static TraceValue Vec(const Vec3& v) {
    return {v.x, v.y, v.z};
}

// The mode's number indexes the name table, so Impulse, value 2, is traced as "Impulse"; the table
// must keep the enum's order. The null pointer means no point of application was given.
void RigidBody::AddForce(const Vec3& f, ForceMode mode) {
    if (world().trace().On())
        world().trace().Emit("force", {{"obj", gameObject().Path()},
                                       {"vector", Vec(f)},
                                       {"mode", EnumNames(mode)[static_cast<int>(mode)]}});
    world().physics().AddForce(*this, f, mode, nullptr);
}
void RigidBody::AddForceAtPosition(const Vec3& f, const Vec3& p, ForceMode mode) {
    if (world().trace().On())
        world().trace().Emit("force", {{"obj", gameObject().Path()},
                                       {"vector", Vec(f)},
                                       {"at", Vec(p)},
                                       {"mode", EnumNames(mode)[static_cast<int>(mode)]}});
    // The pointer refers to the caller's vector, which is only sure to live until this call
    // returns.
    world().physics().AddForce(*this, f, mode, &p);
}
void RigidBody::AddTorque(const Vec3& t, ForceMode mode) {
    if (world().trace().On())
        world().trace().Emit(
            "torque", {{"obj", gameObject().Path()}, {"vector", Vec(t)}, {"space", "world"}});
    world().physics().AddTorque(*this, t, mode, false);
}
// The vector is traced as given, in the body's own axes, with "space" telling it apart from
// AddTorque's; the final true passes the same choice to the service.
void RigidBody::AddRelativeTorque(const Vec3& t, ForceMode mode) {
    if (world().trace().On())
        world().trace().Emit("torque",
                             {{"obj", gameObject().Path()}, {"vector", Vec(t)}, {"space", "self"}});
    world().physics().AddTorque(*this, t, mode, true);
}
void RigidBody::ResetMotion() {
    world().physics().ResetMotion(*this);
}
void RigidBody::WakeUp() {
    world().physics().WakeUp(*this);
}

} // namespace gloam
