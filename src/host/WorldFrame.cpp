// The frame phases in order: time, fixed steps, Start, Update, pointer events, GUI and the end
// of the frame, each call guarded so that one component's fault is logged and the frame goes on.
#include "host/World.h"

#include "host/Camera.h"
#include "host/GUITexture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace gloam {

// The engine's text for a removed reference, and where it was used: "... on /Door
// (AnimationDoorScript), in Update."
static std::string MissingText(const MissingReference& e, Component* c, const char* what) {
    // Either argument may be null. Without `c` the sentence starts at "It was used in", and with
    // neither the exception's text is returned unchanged, with no full stop added.
    std::string text = e.what();
    if (c) text += " It was used on " + c->gameObject().Path() + " (" + c->TypeName() + ")";
    if (what) text += std::string(c ? ", in " : " It was used in ") + what;
    if (c || what) text += '.';
    return text;
}

// MissingReference is caught first so that it gets its own wording, not the general one. The other
// two handlers build their text from `what`, which must therefore not be null, while `c` may be.
bool World::Guard(Component* c, const char* what, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const MissingReference& e) {
        log_.Error(MissingText(e, c, what));
    } catch (const std::exception& e) {
        log_.Error(std::string(e.what()) + " (in " + what + " of " + (c ? c->TypeName() : "?") +
                   " on " + (c ? c->owner_->Path() : "?") + ")");
    } catch (...) {
        log_.Error(std::string("unknown error in ") + what);
    }
    return false;
}

void World::BeginFrame(double realDeltaTime) {
    // Time that cannot be represented never enters the clocks: a frame length that is not a
    // finite, non-negative number counts as none, and a time scale outside 0..100 (set from
    // code) is brought back into it.
    if (!(realDeltaTime >= 0) || !std::isfinite(realDeltaTime)) {
        // The test above is written as a negated >= because every comparison with NaN is false; a
        // plain `< 0` would let NaN pass.
        log_.Error("A frame length of " + std::to_string(realDeltaTime) +
                   " s is not a finite, non-negative number; the frame counts as 0 s");
        realDeltaTime = 0;
    }
    if (!(time_.timeScale >= 0 && time_.timeScale <= Time::kMaxTimeScale)) {
        const double was = time_.timeScale;
        // NaN is handled before the clamp, which would hand it back unchanged. A scale of 250
        // becomes 100, -1 becomes 0 and NaN becomes 1.
        time_.timeScale = std::isnan(was) ? 1 : std::clamp(was, 0.0, Time::kMaxTimeScale);
        log_.Error("The time scale " + std::to_string(was) +
                   " is not a number from 0 to 100; it is now " + std::to_string(time_.timeScale));
    }
    time_.frameCount += 1;
    time_.unscaledDeltaTime = realDeltaTime;
    time_.unscaledTime += realDeltaTime;
    // Uses the scale as corrected above. A real frame of 0.02 s at scale 0.5 moves game time by
    // 0.01 s and real time by 0.02 s.
    time_.deltaTime = realDeltaTime * time_.timeScale;
    time_.time += time_.deltaTime;
}

// Runs the call in place, without wrapping it in a std::function as Guard requires. For other
// exceptions, Guard is given a lambda that rethrows the one being handled, so that its handlers
// word the message; this works only from inside a catch block.
#define GLOAM_GUARDED(comp, label, call)                                                           \
    try {                                                                                          \
        call;                                                                                      \
    } catch (const MissingReference& missing) {                                                    \
        log_.Error(MissingText(missing, comp, label));                                             \
    } catch (...) {                                                                                \
        Guard(comp, label, [] { throw; });                                                         \
    }

// Compares whole values, so `pass` must be a single pass and not a combination; whatever is not
// Update or FixedUpdate gets the drawing list.
World::PassList& World::PassListOf(FramePass pass) {
    return pass == FramePass::Update        ? updating_
           : pass == FramePass::FixedUpdate ? fixedUpdating_
                                            : drawing_;
}

void World::JoinPass(Component& c, FramePass pass) {
    // The bit in `listed_` stays set until Prune takes the component off the list. One that leaves
    // a pass and returns before then is still listed and must not be added twice.
    if (c.removed_ || HasPass(c.listed_, pass)) return;
    c.listed_ = c.listed_ | pass;
    PassListOf(pass).joining.push_back(&c);
}

size_t World::OpenPass(PassList& list) {
    if (!list.joining.empty()) {
        std::erase_if(list.joining, [](Component* c) { return c->removed_; });
        // The newcomers are sorted by creation index and then merged into `items`, which must
        // already be in that order. With 2, 5, 9 listed and 7, 3 joining, the result is 2, 3, 5,
        // 7, 9.
        std::sort(list.joining.begin(), list.joining.end(),
                  [](const Component* a, const Component* b) { return a->index_ < b->index_; });
        const size_t mid = list.items.size();
        list.items.insert(list.items.end(), list.joining.begin(), list.joining.end());
        list.joining.clear();
        std::inplace_merge(
            list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(mid),
            list.items.end(),
            [](const Component* a, const Component* b) { return a->index_ < b->index_; });
    }
    return list.items.size();
}

// Drops the components out of the pass (removed ones among them: they stay allocated until
// FreeRemoved, so their flags can be read here).
void World::Prune(PassList& list) {
    std::erase_if(list.items, [&list](Component* c) {
        if (!c->removed_ && c->InPass(list.pass)) return false;
        // Clears this pass's bit alone, so JoinPass can list the component again later while its
        // membership of other passes stays intact.
        c->listed_ = static_cast<FramePass>(static_cast<uint8_t>(c->listed_) &
                                            ~static_cast<uint8_t>(list.pass));
        return true;
    });
}

void World::RunFixedUpdate() {
    // The length holds for the whole loop: components that join during a callback wait in
    // `joining`, and leavers are only noted until Prune runs after the loop, so no index shifts.
    const size_t n = OpenPass(fixedUpdating_);
    bool prune = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = fixedUpdating_.items[i];
        if (c->removed_ || !c->InPass(FramePass::FixedUpdate)) {
            prune = true;
            continue;
        }
        // Disabled or unstarted components keep their place in the list. Since RunStart sets
        // `started_`, no FixedUpdate comes before Start.
        if (!c->live_ || !c->started_) continue;
        GLOAM_GUARDED(c, "FixedUpdate", c->FixedUpdate());
    }
    if (prune) Prune(fixedUpdating_);
}

void World::RunStart() {
    FreeRemoved();
    // Starts may enable further components; those start in this pass too.
    while (!pendingStart_.empty()) {
        std::vector<Component*> starting;
        // The queue is swapped out so that a Start can add to it without disturbing this loop; the
        // outer loop then takes up the additions.
        starting.swap(pendingStart_);
        for (Component* c : starting) {
            if (c->removed_ || !c->live_ || c->started_) continue;
            // Set before the call, so a Start that throws is not tried again and a second entry
            // for the same component is skipped.
            c->started_ = true;
            GLOAM_GUARDED(c, "Start", c->Start());
        }
    }
}

void World::RunStartAndUpdate() {
    RunStart();
    // Opened after RunStart, so components that joined during a Start can get their first Update
    // in this same frame.
    const size_t n = OpenPass(updating_);
    bool prune = false;
    for (size_t i = 0; i < n; ++i) {
        Component* c = updating_.items[i];
        if (c->removed_ || !c->InPass(FramePass::Update)) {
            prune = true;
            continue;
        }
        if (!c->live_ || !c->started_) continue;
        GLOAM_GUARDED(c, "Update", c->Update());
    }
    if (prune) Prune(updating_);
}

void World::RunPointerEvents() {
    // The pointer is the mouse's left button while it is pressed, else the first touch: a
    // finger presses and drags colliders as the mouse does.
    const Touch* finger = input_.FirstTouch();
    const bool mouse = input_.GetMouseButtonDown(0) || input_.GetMouseButton(0);
    const bool down =
        mouse ? input_.GetMouseButtonDown(0) : finger && finger->phase == TouchPhase::Began;
    if (down) {
        // Cleared before the ray is cast, so a press that hits nothing leaves no earlier target to
        // receive events.
        pointerTarget_ = nullptr;
        pointerFinger_ = mouse ? -1 : finger->fingerId;
        if (Camera* cam = Camera::main(*this)) {
            const Ray ray =
                cam->ScreenPointToRay(mouse ? input_.mousePosition() : finger->position);
            if (auto hit = physics_->Raycast(ray.origin, ray.direction, cam->farClipPlane,
                                             LayerMask::Everything()))
                if (hit->collider) pointerTarget_ = &hit->collider->gameObject();
        }
    } else {
        // Only the device that made the press can hold it: the mouse when `pointerFinger_` is
        // negative, else the finger with that id. On release the target is dropped at once, so
        // that frame brings no OnMouseDrag.
        const bool held = pointerFinger_ < 0 ? input_.GetMouseButton(0)
                                             : finger && finger->fingerId == pointerFinger_ &&
                                                   finger->phase != TouchPhase::Ended &&
                                                   finger->phase != TouchPhase::Canceled;
        if (!held) pointerTarget_ = nullptr;
    }
    GameObject* target = pointerTarget_.Get();
    if (!target || !target->activeInHierarchy()) return;
    // Handlers may remove or add components, so the receivers are collected first as references
    // and checked again before each call.
    std::vector<Ref<Component>> receivers;
    for (auto& c : target->components_)
        if (c->live_ && !c->removed_) receivers.emplace_back(c.get());
    for (auto& r : receivers) {
        Component* c = r.Get();
        if (!c || !c->live_) continue;
        // A press gives OnMouseDown and later held frames give OnMouseDrag to the same object. No
        // new ray is cast while dragging, so the pointer may leave the collider.
        if (down) {
            GLOAM_GUARDED(c, "OnMouseDown", c->OnMouseDown());
        } else {
            GLOAM_GUARDED(c, "OnMouseDrag", c->OnMouseDrag());
        }
    }
}

void World::RunGUI() {
    std::vector<Ref<Component>> owners;
    OpenPass(drawing_);
    bool prune = false;
    for (Component* c : drawing_.items) {
        if (c->removed_ || !c->InPass(FramePass::OnGUI))
            prune = true;
        else if (c->live_ && c->started_)
            owners.emplace_back(c);
    }
    if (prune) Prune(drawing_);
    const bool pictures = !FindAll<GUITexture>().empty();
    // Commands still in the draw list are enough to run the passes, even with no owner or picture
    // left.
    if (owners.empty() && !pictures && gui_->drawList().commands.empty()) return;
    auto pass = [&](const GuiEvent& e) {
        gui_->BeginPass(e);
        for (auto& r : owners) {
            Component* c = r.Get();
            // Checked in each pass, because an OnGUI in an earlier one may have disabled or
            // removed this component.
            if (!c || !c->live_ || !c->InPass(FramePass::OnGUI)) continue;
            gui_->BeginOwner(*c);
            GLOAM_GUARDED(c, "OnGUI", c->OnGUI());
            // Reached even when OnGUI throws, since the macro catches the exception; BeginOwner
            // and EndOwner stay paired.
            gui_->EndOwner();
        }
        gui_->EndPass();
    };
    // Each input event gets a Layout pass of its own first, and a Layout and a Repaint close the
    // frame. Two events thus call OnGUI six times, and none still calls it twice.
    for (const GuiEvent& e : gui_->FrameEvents()) {
        pass(GuiEvent{GuiEventType::Layout});
        pass(e);
    }
    pass(GuiEvent{GuiEventType::Layout});
    pass(GuiEvent{GuiEventType::Repaint});
}

void World::AtFrameEnd(Component& owner, std::function<void()> fn) {
    atFrameEnd_.emplace_back(&owner, std::move(fn));
}

void World::EndFrame() {
    // Callbacks may queue more for this frame; those run too.
    for (size_t i = 0; i < atFrameEnd_.size(); ++i) {
        Component* c = atFrameEnd_[i].first.Get();
        if (!c) continue;
        // Moved out before it runs: a callback that calls AtFrameEnd can make the vector
        // reallocate, which would move the function while it is executing.
        auto fn = std::move(atFrameEnd_[i].second);
        GLOAM_GUARDED(c, "frame end", fn());
    }
    atFrameEnd_.clear();
    // Removals may queue further removals (OnDestroy destroying others): drain them all.
    for (int guard = 0;
         guard < 64 && (!pendingRemoval_.empty() || !pendingComponentRemoval_.empty()); ++guard) {
        // Both queues are swapped out, so removals requested meanwhile land in the next round.
        // After 64 rounds the rest stays queued for the next EndFrame.
        std::vector<Component*> comps;
        comps.swap(pendingComponentRemoval_);
        for (Component* c : comps)
            RemoveComponentNow(*c);
        // Removed objects stay allocated until FreeRemoved, so the list's pointers hold.
        std::vector<GameObject*> objs;
        objs.swap(pendingRemoval_);
        for (GameObject* o : objs)
            if (!o->removed_) {
                o->queued_ = false;
                RemoveNow(*o);
            }
    }
    FreeRemoved();
    // Compacts only when nulls number over 64 and fill more than half the list: of 200 entries,
    // 100 nulls stay but 101 are erased.
    if (removedCount_ > 64 && removedCount_ * 2 > components_.size()) {
        std::erase(components_, nullptr);
        // `index_` must match the new position. Erasing keeps the relative order, so the pass
        // lists sorted by it remain sorted.
        for (size_t i = 0; i < components_.size(); ++i)
            components_[i]->index_ = i;
        removedCount_ = 0;
    }
    if (removedObjects_ > 64 && removedObjects_ * 2 > objects_.size()) {
        std::erase_if(objects_, [](auto& p) { return !p; });
        for (size_t i = 0; i < objects_.size(); ++i)
            objects_[i]->slot_ = i;
        removedObjects_ = 0;
    }
}

} // namespace gloam
