// The touch-input layer: registration by name and its refusal, held and the recorded frames,
// down and up seen by every reader of the next frame, removal by name, and pairing.
#include "kits/touch/VirtualButton.h"
#include "host/HostWorld.h"

using namespace gloam;
using namespace gloam::test;
using touch::TouchInput;
using touch::VirtualButton;

// Registration is settled in the constructor and can be refused without an exception, so an
// unregistered button is a live object whose calls must do no harm.
TEST(VirtualButtons, ANameIsRegisteredOnceAndRemovedByName) {
    World w;
    MemoryLogSink log;
    w.log().AddSink(&log);
    VirtualButton first(w, "Jump", false);
    VirtualButton twin(w, "Jump", false);
    EXPECT_TRUE(first.registered());
    EXPECT_FALSE(twin.registered());
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "There is already a virtual button named Jump registered."));
    twin.Pressed(); // reaches nobody
    EXPECT_FALSE(TouchInput::GetButton(w, "Jump"));
    twin.Remove(); // by name: the first one's registration goes
    EXPECT_FALSE(TouchInput::ButtonExists(w, "Jump"));
    // The name is free again after the removal, so a third button may take it although the two
    // earlier objects still exist.
    VirtualButton again(w, "Jump", false);
    EXPECT_TRUE(again.registered());
}

TEST(VirtualButtons, APressOnAHeldButtonChangesNothingAndAReleaseRecordsItsFrame) {
    World w;
    VirtualButton b(w, "Fire1", false);
    StepWorld(w, 3);
    b.Pressed();
    EXPECT_TRUE(b.GetButton());
    // Three steps bring the frame count to 3, and the press takes that number; two more steps make
    // the release frame 5.
    EXPECT_EQ(b.lastPressedFrame(), 3);
    StepWorld(w, 2);
    b.Pressed();
    EXPECT_EQ(b.lastPressedFrame(), 3);
    b.Released();
    EXPECT_FALSE(b.GetButton());
    EXPECT_EQ(b.lastReleasedFrame(), 5);
}

TEST(VirtualButtons, DownAndUpHoldForTheWholeFrameAfterThePressForEveryReader) {
    World w;
    // Passing true pairs the touch button with the engine's input button of the same name, which
    // is why the readers can ask both.
    VirtualButton b(w, "Fire1", true);
    std::vector<std::string> timeline;
    std::vector<std::string> seen;
    // The inner lambda copies who, because that parameter is gone once reader returns, and refers
    // to seen, which must outlive the steps.
    auto reader = [&](const char* who) {
        return [&, who](Recorder& r) {
            const int64_t f = r.world().time().frameCount;
            if (TouchInput::GetButtonDown(r.world(), "Fire1"))
                seen.push_back(std::string(who) + " down " + std::to_string(f));
            if (r.world().input().GetButtonDown("Fire1"))
                seen.push_back(std::string(who) + " engine down " + std::to_string(f));
            if (TouchInput::GetButtonUp(r.world(), "Fire1"))
                seen.push_back(std::string(who) + " up " + std::to_string(f));
        };
    };
    AddRecorder(w.CreateObject("Before"), timeline, "before").onUpdate = reader("before");
    // The presser updates between the two readers. A press in frame 2 would reach only the later
    // one if it counted at once, so it shows to both in frame 3 and is over by frame 4.
    AddRecorder(w.CreateObject("Presser"), timeline, "presser").onUpdate = [&](Recorder& r) {
        const int64_t f = r.world().time().frameCount;
        if (f == 2) b.Pressed();
        if (f == 4) b.Released();
    };
    AddRecorder(w.CreateObject("After"), timeline, "after").onUpdate = reader("after");
    StepWorld(w, 6);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"before down 3", "before engine down 3", "after down 3",
                                        "after engine down 3", "before up 5", "after up 5"}));
    EXPECT_FALSE(w.input().GetButton("Fire1"));
}

TEST(VirtualButtons, RemovingAHeldPairedButtonLetsTheEngineButtonGo) {
    World w;
    auto b = std::make_unique<VirtualButton>(w, "Fire1", true);
    b->Pressed();
    StepWorld(w);
    EXPECT_TRUE(w.input().GetButton("Fire1"));
    // Remove also frees the name. The second button below needs that, since make_unique constructs
    // it before the assignment destroys the first.
    b->Remove();
    StepWorld(w);
    EXPECT_FALSE(w.input().GetButton("Fire1"));
    // A button that goes while still registered and held lets go too.
    b = std::make_unique<VirtualButton>(w, "Fire1", true);
    b->Pressed();
    StepWorld(w);
    // Here only the destructor runs, with no Remove before it; the step after it gives the
    // engine's input a frame to see the release.
    b.reset();
    StepWorld(w);
    EXPECT_FALSE(w.input().GetButton("Fire1"));
}
