// Audio source clock and trace lines.
#include "host/Audio.h"

#include "host/Requirements.h"
#include "host/World.h"

#include <algorithm>
#include <cmath>

namespace gloam {

namespace {
// Models sound as a clock plus trace lines: Play stamps the start time, and isPlaying compares the
// time since then, scaled by pitch, with the clip's length. No per-frame step runs here, so
// playing_ stays set after a clip has run out and the end shows only when isPlaying is asked.
// Enabling can start a source, and disabling stops it. The master volume is kept per world, apart
// from the volume of each source.
struct Mix {
    float volume = 1;
};
} // namespace

float MasterVolume(World& world) {
    return world.KitState<Mix>().volume;
}

void SetMasterVolume(World& world, float volume) {
    // NaN and infinities become 1; other values are clamped, so 1.5 gives 1 and -0.2 gives 0. The
    // comparison below sees the clamped value: asking for 1.5 at full volume traces nothing.
    volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    float& v = world.KitState<Mix>().volume;
    if (v == volume) return;
    v = volume;
    if (world.trace().On()) world.trace().Emit("audio.volume", {{"volume", volume}});
}

namespace {
constexpr double kSlowestRate = 0.05;
} // namespace

void AudioSource::Visit(SettingsVisitor& v) {
    v("clip", clip, {"clip played by play and on awake"});
    v("volume", volume, {"loudness factor", "", 0, 1});
    v("pitch", pitch, {"playback speed factor", "", -3, 3});
    v("playOnAwake", playOnAwake, {"plays the clip when the object wakes"});
    v("loop", loop, {"starts the clip again when it ends"});
    v("mute", mute, {"silences the source while it keeps playing"});
    v("dopplerLevel", dopplerLevel, {"strength of the pitch shift from motion", "", 0, 5});
    v("spatialBlend", spatialBlend, {"0: flat, 1: fully positioned in 3D", "", 0, 1});
}

void AudioSource::Require(Requirements& r) const {
    r.Within("volume", volume, 0, 1, "it is a factor of the clip's loudness");
    r.Within("pitch", pitch, -3, 3, "the sound device plays no faster or slower");
    r.Within("dopplerLevel", dopplerLevel, 0, 5, "it is a strength");
    r.Within("spatialBlend", spatialBlend, 0, 1, "it blends flat and 3D sound");
}

double AudioSource::Clock() const {
    // Unscaled time, so slowing or pausing game time does not stretch a sound.
    return world().time().unscaledTime;
}

void AudioSource::OnEnable() {
    // Runs on every enable, so switching the object off and on starts the clip from its beginning.
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    playing_ = false;
}

void AudioSource::Play() {
    // Without a clip the source stays stopped, yet the call is still traced and counted. Calling
    // it during playback restarts the clock.
    playing_ = clip != nullptr;
    startedAt_ = Clock();
    if (world().trace().On())
        world().trace().Emit("audio.play", {{"obj", gameObject().Path()},
                                            {"clip", clip ? TraceValue(clip->name) : TraceValue()},
                                            {"pitch", pitch},
                                            {"volume", volume}});
    world().stats().Add("audio.play");
}

void AudioSource::Stop() {
    // Read before the flag is cleared; afterwards it could only be false.
    const bool was = isPlaying();
    playing_ = false;
    if (world().trace().On())
        world().trace().Emit("audio.stop", {{"obj", gameObject().Path()},
                                            {"clip", clip ? TraceValue(clip->name) : TraceValue()},
                                            {"pitch", pitch},
                                            {"volume", volume},
                                            {"wasPlaying", was}});
}

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    // Counts every call, even one with a null clip.
    ++oneShots_;
    if (world().trace().On())
        world().trace().Emit("audio.oneshot", {{"obj", gameObject().Path()},
                                               {"clip", c ? TraceValue(c->name) : TraceValue()},
                                               {"pitch", pitch},
                                               {"volume", volume * volumeScale}});
    world().stats().Add("audio.oneshot");
}

bool AudioSource::isPlaying() const {
    if (!playing_ || !clip || !isActiveAndEnabled()) return false;
    if (loop) return true;
    // No mixer plays a clip at a standstill: the slowest rate is a twentieth of the clip's
    // own, so a source left at pitch 0 (a sound started while time stood still) still ends.
    const double rate = std::max(static_cast<double>(std::fabs(pitch)), kSlowestRate);
    // A 2 second clip ends after 1 second at pitch 2 or -2, and after 40 seconds at pitch 0. The
    // pitch at the moment of asking applies to the whole time since Play.
    return (Clock() - startedAt_) * rate < clip->length;
}

} // namespace gloam
