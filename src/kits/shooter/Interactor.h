// The interactor, on the player (beside its camera): each frame it casts the main camera's view
// ray, makes the interactable it hits within reach the current one, and uses it when the
// interact button goes down. The crosshair and the prompt show in the trace.
#pragma once

#include "host/Object.h"

#include <string>

namespace gloam {

class Interactable;
class PlayerEventHandler;

class Interactor : public Behaviour {
    GLOAM_COMPONENT(Interactor)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    // Reach for interactables whose own interaction distance is 0.
    float reach = 2.5f;
    ButtonName interactButton = "Interact";
    LayerMask layers = LayerMask::Everything();
    // Trigger volumes are invisible, so by default the view passes through them.
    bool hitTriggers = false;
    const Asset* defaultCrosshair = nullptr;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void Start() override;
    void Update() override;

    // The crosshair texture in force (none: the default one is unset too).
    const Asset* crosshair() const { return crosshair_; }
    bool promptShown() const { return promptShown_; }
    PlayerEventHandler* handler() const { return handler_.Get(); }

private:
    // The interactable in view and in reach, or none.
    Interactable* FindInView();
    void Focus(Interactable* target);
    void SetCrosshair(const Asset* texture);
    void ShowPrompt(bool shown);

    Ref<PlayerEventHandler> handler_;
    Ref<Interactable> focused_;
    double focusedSince_ = 0;
    const Asset* crosshair_ = nullptr;
    bool promptShown_ = false;
    bool warnedNoHandler_ = false;
    bool warnedNoCamera_ = false;
};

} // namespace gloam
