// Firing: the button, the rate, the ammunition and the four steps done to every projectile.
#include "kits/shooter/Firearm.h"

#include "host/Audio.h"
#include "host/Requirements.h"
#include "kits/shooter/ObjectPool.h"

namespace gloam {

// Fires bullets from a weapon, either on its button or through the Fire operation. Update checks
// the button and the fire rate and then calls Fire, which checks the template and the ammunition,
// spends one round and spawns the projectiles. Bullets come from the scene's object pool when
// usePool is set, and pool_ remembers that pool between shots. AddAmmo refills a limited count.
void Firearm::Visit(SettingsVisitor& v) {
    v("bulletTemplate", bulletTemplate, {"template spawned for each projectile"});
    v("muzzle", muzzle, {"where shots start and which way they go"});
    v("fireButton", fireButton, {"input button that fires"});
    v("automatic", automatic, {"keeps firing while the button is held"});
    v("fireRate", fireRate, {"shots per second", "1/s"});
    v("ammo", ammo, {"shots left; -1 for endless"});
    v("projectilesPerShot", projectilesPerShot, {"bullets spawned by each shot"});
    v("spread", spread, {"largest random turn of each projectile", "deg"});
    v("projectileScale", projectileScale, {"scale given to each bullet object"});
    v("usePool", usePool, {"reuses bullet objects from the object pool"});
    v("sourceIsRoot", sourceIsRoot,
      {"the damage source is the weapon's hierarchy root, not the weapon"});
    v("fireSound", fireSound, {"played on each shot"});
    v("emptySound", emptySound, {"played on a shot with no ammo left"});
}

void Firearm::Require(Requirements& r) const {
    r.Reported(
        "bulletTemplate set",
        [&] {
            if (bulletTemplate) return std::string();
            return "Firearm on " + gameObject().Path() +
                   " has no bulletTemplate; set one of the game's templates in the scene";
        },
        "bulletTemplate");
    r.Above("fireRate", fireRate, 0, "the weapon would never be ready to fire again");
    r.AtLeast("projectilesPerShot", projectilesPerShot, 1, "a shot would send no bullet");
    r.Within("spread", spread, 0, 180, "it is the largest turn of a projectile");
    r.Above("projectileScale", projectileScale, 0, "a bullet of no size leaves no mark");
}

const OpTable& Firearm::Ops() const {
    static const OpTable t{Bind("Fire", &Firearm::Fire), Bind("AddAmmo", &Firearm::AddAmmo)};
    return t;
}

void Firearm::Start() {
    if (usePool) pool_ = &ObjectPool::Of(world());
}

void Firearm::Update() {
    Input& in = world().input();
    // Automatic weapons read the button as held; the others need a new press for each shot.
    const bool pulled = automatic ? in.GetButton(fireButton) : in.GetButtonDown(fireButton);
    // The rate is kept here and not in Fire, so a Fire operation neither waits for nextShot_ nor
    // moves it. At fireRate 4, a shot at time 10 lets the button fire again from 10.25.
    if (!pulled || world().time().time < nextShot_) return;
    // A dry click also waits for the rate, so a held button does not click every frame.
    nextShot_ = world().time().time + (fireRate > 0 ? 1.0 / fireRate : 0.0);
    Fire();
}

Transform& Firearm::Muzzle() const {
    Transform* m = muzzle.Get();
    return m ? *m : transform();
}

bool Firearm::Fire() {
    if (!bulletTemplate) {
        if (!warned_)
            LogWarning("Firearm on " + gameObject().Path() +
                       " has no bulletTemplate; set one of the game's templates in the scene");
        warned_ = true;
        return false;
    }
    AudioSource* audio = GetComponent<AudioSource>();
    // Just 0 counts as empty. A negative count passes this test and skips the decrement below, so
    // it never runs out.
    if (ammo == 0) {
        if (world().trace().On())
            world().trace().Emit("shooter.empty", {{"obj", gameObject().Path()}});
        if (audio && emptySound) audio->PlayOneShot(emptySound);
        return false;
    }
    // One round per shot, however many projectiles it sends: with ammo 1 and projectilesPerShot 8,
    // eight bullets are asked for and ammo becomes 0.
    if (ammo > 0) --ammo;
    world().stats().Add("shots");
    if (world().trace().On())
        world().trace().Emit("shooter.fire", {{"obj", gameObject().Path()}, {"ammo", ammo}});
    if (audio && fireSound) audio->PlayOneShot(fireSound);

    Transform& source = sourceIsRoot ? transform().root() : transform();
    const Ref<Transform> sourceRef(&source);
    ObjectPool* pool = usePool ? pool_.Get() : nullptr;
    // Reached when Fire runs before Start, when usePool was switched on later, or when the
    // remembered pool is gone. The pool is then looked up again, or created.
    if (usePool && !pool) {
        pool_ = &ObjectPool::Of(world());
        pool = pool_.Get();
    }
    for (int i = 0; i < projectilesPerShot; ++i) {
        // Read anew for each projectile, since spawning and messaging a bullet run other objects'
        // code, which may move or remove the muzzle.
        const Transform& m = Muzzle();
        // 1. A copy of the bullet template at the muzzle pose (a pooled copy is enabled again
        //    inside this call).
        GameObject* bullet =
            ObjectPool::Spawn(world(), *bulletTemplate, m.position(), m.rotation(), pool);
        if (!bullet) continue;
        Ref<GameObject> ref(bullet);
        // 2. Who fired, for bullets that want to know; nobody has to answer.
        bullet->SendMessage("SetSource", Value(sourceRef), false);
        // A receiver of SetSource may have destroyed the bullet; the scale and the spread are then
        // skipped and the loop goes on with the next one.
        if (!ref) continue;
        // 3. The projectile scale.
        bullet->transform().SetLocalScale(Vec3(projectileScale));
        // 4. The spread.
        const float pitch = world().random().Range(-spread, spread);
        // Drawn apart from the pitch, so the two can add up: with spread 5 a bullet may turn 5
        // degrees on both axes, about 7 in all.
        const float yaw = world().random().Range(-spread, spread);
        bullet->transform().Rotate(Vec3(pitch, yaw, 0), Space::Self);
    }
    return true;
}

void Firearm::AddAmmo(int rounds) {
    // An endless weapon stays endless: adding 10 to -1 would leave it with 9 shots.
    if (ammo >= 0) ammo += rounds;
}

} // namespace gloam
