// Keeping, fading and removing impact marks.
#include "kits/shooter/DecalManager.h"

#include "host/Requirements.h"
#include "kits/shooter/ObjectPool.h"
#include "kits/shooter/ShooterKitObject.h"

#include <algorithm>

namespace gloam {

// Limits how many impact marks stay at full strength and fades out the surplus. Adopt appends a
// mark to kept_, which therefore runs from oldest to newest, and moves marks from its front into
// fading_ while there are too many. Update lowers the alpha of the fading marks, and Finish
// restores their colour and gives them up through the object pool.
void DecalManager::Visit(SettingsVisitor& v) {
    v("maxDecals", maxDecals, {"decals kept at once; the oldest goes first"});
    v("fadeTime", fadeTime, {"time a decal takes to fade", "s"});
}

void DecalManager::Require(Requirements& r) const {
    r.AtLeast("fadeTime", fadeTime, 0, "a fade cannot run backwards");
}

DecalManager& DecalManager::Of(World& world) {
    if (DecalManager* d = world.FindFirst<DecalManager>()) return *d;
    return ShooterKitObject(world).AddComponent<DecalManager>();
}

bool DecalManager::Holds(const GameObject& mark) const {
    auto is = [&](const Mark& m) { return m.obj.Get() == &mark; };
    return std::any_of(kept_.begin(), kept_.end(), is) ||
           std::any_of(fading_.begin(), fading_.end(), is);
}

void DecalManager::Adopt(GameObject& mark) {
    // Marks whose object went with what they stuck to are forgotten.
    std::erase_if(kept_, [&](const Mark& m) { return !m.obj.Get() || m.obj.Get() == &mark; });
    Mark m;
    m.obj = &mark;
    m.renderer = mark.GetComponent<Renderer>();
    m.color = m.renderer ? m.renderer->color : Color{1, 1, 1, 1};
    for (auto it = fading_.begin(); it != fading_.end(); ++it)
        if (it->obj.Get() == &mark) {
            // This mark was fading, so the colour just read from its renderer has a lowered alpha.
            // The tint saved with the fading entry replaces it and brings the mark back to full
            // strength.
            m.color = it->color;
            if (m.renderer) m.renderer->color = m.color;
            fading_.erase(it);
            break;
        }
    kept_.push_back(m);
    // With maxDecals 64 the 65th mark pushes out the front one; with 0 the mark just added begins
    // its fade at once.
    while (kept_.size() > maxDecals) {
        Mark oldest = kept_.front();
        kept_.pop_front();
        BeginFade(oldest);
    }
}

void DecalManager::BeginFade(Mark m) {
    m.since = world().time().time;
    if (world().trace().On() && m.obj)
        world().trace().Emit("decal.fade", {{"obj", m.obj->Path()}, {"time", fadeTime}});
    if (fadeTime <= 0) {
        Finish(m);
        return;
    }
    fading_.push_back(m);
}

void DecalManager::Finish(Mark& m) {
    GameObject* obj = m.obj.Get();
    if (!obj) return;
    if (Renderer* r = m.renderer.Get()) r->color = m.color; // a reused copy starts unfaded
    if (world().trace().On()) world().trace().Emit("decal.remove", {{"obj", obj->Path()}});
    ObjectPool::Remove(*obj);
}

void DecalManager::Update() {
    const double now = world().time().time;
    for (size_t i = 0; i < fading_.size();) {
        Mark& m = fading_[i];
        if (!m.obj.Get()) {
            fading_.erase(fading_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A fadeTime set to 0 while marks are fading gives t = 1, which ends them without a
        // division by zero.
        const double t = fadeTime > 0 ? (now - m.since) / fadeTime : 1.0;
        if (t >= 1) {
            // Copied because the erase ends the life of what m refers to. The index stays put, as
            // the next mark has moved into this slot.
            Mark done = m;
            fading_.erase(fading_.begin() + static_cast<std::ptrdiff_t>(i));
            Finish(done);
            continue;
        }
        if (Renderer* r = m.renderer.Get()) {
            r->color = m.color;
            // Computed from the saved alpha, not the current one, so the steps do not compound:
            // 0.8 at t = 0.25 gives 0.6.
            r->color.a = static_cast<float>(m.color.a * (1 - t));
        }
        ++i;
    }
}

} // namespace gloam
