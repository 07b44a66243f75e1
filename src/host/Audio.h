// Audio sources. Headless playback is a clock: a source plays for its clip's length at its
// pitch (real time), and every call shows in the trace.
#pragma once

#include "host/Object.h"

namespace gloam {

class World;

// The master volume of everything the world plays, 0..1 (1 at first): a sound device
// multiplies every voice by it. Traced as "audio.volume" {"volume"} when it changes.
float MasterVolume(World& world);
void SetMasterVolume(World& world, float volume);

class AudioSource : public Behaviour {
    GLOAM_COMPONENT(AudioSource)
public:
    const AudioClip* clip = nullptr;
    float volume = 1;
    float pitch = 1;
    bool playOnAwake = true;
    bool loop = false;
    bool mute = false;
    float dopplerLevel = 1;
    float spatialBlend = 0;

    void Visit(SettingsVisitor& v) override;
    void Require(Requirements& r) const override;
    void OnEnable() override;
    void OnDisable() override;

    void Play();
    void Stop();
    // Plays a clip once over whatever is playing; does not change isPlaying.
    void PlayOneShot(const AudioClip* c, float volumeScale = 1);
    bool isPlaying() const;
    int oneShotCount() const { return oneShots_; }

private:
    double Clock() const;
    bool playing_ = false;
    double startedAt_ = 0;
    int oneShots_ = 0;
};

} // namespace gloam
