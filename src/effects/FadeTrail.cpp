// The fade: three windows tested one after another each frame, so a frame that ends exactly
// on a boundary is handled by both windows that meet there, the later one last.
#include "effects/FadeTrail.h"

#include "host/Requirements.h"

namespace gloam {

void FadeTrail::Visit(SettingsVisitor& v) {
    v("fadeInTime", fadeInTime,
      {"length of the fade-in; raised to 0.01 when first started if it is smaller"});
    v("stayTime", stayTime, {"time the trail stays fully opaque after the fade-in"});
    v("fadeOutTime", fadeOutTime, {"length of the fade-out"});
}

std::string FadeTrail::TrailProblem() const {
    if (GetComponent<TrailRenderer>()) return {};
    return "FadeTrail on " + gameObject().Path() +
           " has no TrailRenderer on its object, so it fades nothing; add one with a "
           "\"_TintColor\" colour in its material";
}

void FadeTrail::Require(Requirements& r) const {
    r.Reported("a TrailRenderer on its object", [&] { return TrailProblem(); });
    r.AtLeast("stayTime", stayTime, 0, "a wait cannot run backwards");
}

void FadeTrail::SetAlpha(float a) {
    thisTrail->material().SetColor("_TintColor", Color{0.5f, 0.5f, 0.5f, a});
}

void FadeTrail::Start() {
    thisTrail = GetComponent<TrailRenderer>();
    if (!thisTrail) {
        LogWarning(TrailProblem());
    } else {
        SetAlpha(1);
    }
    if (fadeInTime < 0.01f) fadeInTime = 0.01f;
}

void FadeTrail::Update() {
    if (!thisTrail) return;
    const float dt = static_cast<float>(world().time().deltaTime);
    timeElapsed += dt;
    if (timeElapsed <= fadeInTime) {
        percent = timeElapsed / fadeInTime;
        SetAlpha(percent);
    }
    if (timeElapsed > fadeInTime && timeElapsed < fadeInTime + stayTime) SetAlpha(1);
    // An empty window (fadeOutTime 0 or less) never divides.
    if (timeElapsed >= fadeInTime + stayTime && timeElapsed < fadeInTime + stayTime + fadeOutTime) {
        timeElapsedLast += dt;
        percent = 1 - timeElapsedLast / fadeOutTime;
        SetAlpha(percent);
    }
}

} // namespace gloam
