// A world with no engine around it, stepped frame by frame; components record what
// happens to them into a shared timeline.
#pragma once

#include "host/World.h"
#include "host/driver/WorldDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gloam::test {

// StepWorld drives a World by hand through fixed update, start and update, resumed steps, GUI and
// end of frame, then moves the input on to its next frame. A Recorder added with AddRecorder
// writes each callback it gets into the test's vector, so the vector ends up holding the order in
// which those phases reached the components.
inline void StepWorld(World& w, int frames = 1, double dt = 0.1) {
    for (int i = 0; i < frames; ++i) {
        WorldDriver drive(w);
        drive.BeginFrame(dt);
        drive.RunFixedUpdate();
        drive.RunStartAndUpdate();
        drive.ResumeSteps();
        drive.RunGUI();
        drive.EndFrame();
        w.input().NewFrame();
    }
}

// Records its lifecycle calls as "<name>.<Callback>".
class Recorder : public Behaviour {
    GLOAM_COMPONENT(Recorder)
    static constexpr FramePass kPasses = FramePass::Update;

public:
    std::vector<std::string>* timeline = nullptr;
    std::string label;
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onStart;

    // Without a timeline the call does nothing, so a Recorder may exist unwired.
    void Note(const std::string& what) {
        if (timeline) timeline->push_back(label + "." + what);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override {
        Note("Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

inline Recorder& AddRecorder(GameObject& o, std::vector<std::string>& timeline, std::string label) {
    // The fields are set in the setup callback because Awake and OnEnable run inside AddComponent
    // on an active object; set afterwards, both entries would be missing.
    return o.AddComponent<Recorder>([&](Recorder& r) {
        r.timeline = &timeline;
        r.label = std::move(label);
    });
}

} // namespace gloam::test
