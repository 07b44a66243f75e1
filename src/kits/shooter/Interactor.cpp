// View-ray interaction: the current interactable, the interact button, crosshair and prompt.
#include "kits/shooter/Interactor.h"

#include "host/Camera.h"
#include "host/Requirements.h"
#include "host/World.h"
#include "kits/shooter/Interactable.h"
#include "kits/shooter/PlayerEventHandler.h"

namespace gloam {

// Lets the player use what the camera looks at. Each Update finds the interactable in view,
// reports it to the player's event handler and moves the focus, which sets the crosshair and
// restarts the prompt delay. After that it may show the prompt and pass a button press on to
// TryInteract. Without a PlayerEventHandler on the hierarchy root, Update stops before any of
// this.
void Interactor::Visit(SettingsVisitor& v) {
    v("reach", reach, {"how far the view ray finds interactables", "m"});
    v("interactButton", interactButton, {"input button that interacts"});
    v("layers", layers, {"layers the view ray hits"});
    v("hitTriggers", hitTriggers, {"the view ray also hits trigger colliders"});
    v.Describe({"crosshair shown while the view ray finds no interactable"});
    v.AssetField("defaultCrosshair", defaultCrosshair, AssetKind::Texture);
}

void Interactor::Require(Requirements& r) const {
    r.Reported("a PlayerEventHandler on the root of its hierarchy", [&] {
        const GameObject& root = transform().root().gameObject();
        if (root.GetComponent<PlayerEventHandler>()) return std::string();
        return "Interactor on " + gameObject().Path() +
               " can't interact: add a PlayerEventHandler to the player's root " + root.Path();
    });
    r.Above("reach", reach, 0, "the view ray has no length and finds nothing");
}

void Interactor::Start() {
    // Assigned directly and not through SetCrosshair, so the starting crosshair emits no trace.
    crosshair_ = defaultCrosshair;
    handler_ = transform().root().gameObject().GetComponent<PlayerEventHandler>();
}

Interactable* Interactor::FindInView() {
    Camera* camera = Camera::main(world());
    if (!camera) {
        if (!warnedNoCamera_)
            LogWarning("Interactor on " + gameObject().Path() +
                       " has no view: no enabled Camera on an object tagged \"MainCamera\"");
        warnedNoCamera_ = true;
        return nullptr;
    }
    const Ray ray = camera->ViewRay();
    // Cast to the far clip plane and not just to reach, because the limit depends on the object
    // hit and is known only afterwards. Just this one hit is examined, so a wall in front hides an
    // interactable behind it.
    auto hit = world().physics().Raycast(ray.origin, ray.direction, camera->farClipPlane, layers,
                                         hitTriggers);
    if (!hit || !hit->collider) return nullptr;
    // The collider may sit on a child object; the interactable is then found further up the
    // hierarchy.
    auto* target = hit->collider->gameObject().GetComponentInParent<Interactable>();
    if (!target || !target->isActiveAndEnabled()) return nullptr;
    // The target's own distance replaces reach, whether longer or shorter. With reach 2.5, a hit
    // at 3 counts for an interactDistance of 4 but not for one of 0.
    const float limit = target->interactDistance > 0 ? target->interactDistance : reach;
    return hit->distance < limit ? target : nullptr;
}

void Interactor::Update() {
    // The handler may be added after Start, so the search repeats each frame until it succeeds,
    // while the warning is logged once.
    if (!handler_) {
        handler_ = transform().root().gameObject().GetComponent<PlayerEventHandler>();
        if (!handler_) {
            if (!warnedNoHandler_)
                LogWarning("Interactor on " + gameObject().Path() +
                           " can't interact: add a PlayerEventHandler to the player's root " +
                           transform().root().gameObject().Path());
            warnedNoHandler_ = true;
            return;
        }
    }
    PlayerEventHandler& player = *handler_;
    Interactable* target = FindInView();
    // Called on each frame, with null when nothing is in view, so the handler also learns that the
    // last interactable is gone.
    player.SetCurrentInteractable(target);
    Focus(target);
    if (!target) return;
    // With promptDelay 2 and a focus that began at time 10, the prompt shows on the first frame at
    // 12 or later.
    if (!promptShown_ && !target->promptText.empty() &&
        world().time().time - focusedSince_ >= target->promptDelay)
        ShowPrompt(true);
    // Trigger kinds still get a crosshair and a prompt when aimed at, but the button does not use
    // them.
    if (target->interactType == InteractType::Normal &&
        world().input().GetButtonDown(interactButton)) {
        // A use that took place resets the crosshair; the prompt waits its delay again.
        if (target->TryInteract(&player)) {
            // The focus stays on the target, so Focus returns early on the next frames and the
            // target's own crosshair comes back only after the view has left it and returned.
            SetCrosshair(defaultCrosshair);
            ShowPrompt(false);
            focusedSince_ = world().time().time;
        }
    }
}

void Interactor::Focus(Interactable* target) {
    if (focused_.Get() == target) return;
    // Hidden before focused_ changes, because ShowPrompt reads the old target's path and text from
    // it for the trace.
    ShowPrompt(false);
    focused_ = target;
    focusedSince_ = world().time().time;
    SetCrosshair(target && target->crosshair ? target->crosshair : defaultCrosshair);
}

void Interactor::SetCrosshair(const Asset* texture) {
    if (texture == crosshair_) return;
    crosshair_ = texture;
    if (world().trace().On())
        world().trace().Emit("shooter.crosshair",
                             {{"obj", gameObject().Path()},
                              {"texture", texture ? TraceValue(texture->name) : TraceValue()}});
}

void Interactor::ShowPrompt(bool shown) {
    if (shown == promptShown_) return;
    promptShown_ = shown;
    if (!world().trace().On()) return;
    Interactable* target = focused_.Get();
    world().trace().Emit(
        "shooter.prompt",
        {{"obj", gameObject().Path()},
         {"target", target ? TraceValue(target->gameObject().Path()) : TraceValue()},
         {"text", target ? TraceValue(target->promptText) : TraceValue()},
         {"shown", shown}});
}

} // namespace gloam
