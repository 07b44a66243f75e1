// The player's settings: master volume, look sensitivity and invert look, one panel that the
// main menu and the pause menu both open. Each change applies at once (the sound's master
// volume, the look's speed and direction) and is stored in the preferences ("MasterVolume",
// "LookSensitivity", "InvertLook"), which every panel applies again when its scene starts.
// Traces "settings.player" {"volume", "sensitivity", "invert"} on each change.
#pragma once

#include "hud/HudText.h"

namespace gloam {

class SettingsPanel : public HudText {
    GLOAM_COMPONENT(SettingsPanel)
    static constexpr FramePass kPasses = FramePass::OnGUI;

public:
    static constexpr const char* kVolumeKey = "MasterVolume";
    static constexpr const char* kSensitivityKey = "LookSensitivity";
    static constexpr const char* kInvertKey = "InvertLook";
    static constexpr float kMinSensitivity = 0.25f, kMaxSensitivity = 3;

    void Visit(SettingsVisitor& v) override;
    const OpTable& Ops() const override;
    void Start() override;
    void OnGUI() override;

    void Open() { open_ = true; }
    void Close() { open_ = false; }
    void Toggle() { open_ = !open_; }
    bool isOpen() const { return open_; }

    // Each applies and stores the value, kept within its range.
    void SetVolume(float volume);
    void SetSensitivity(float sensitivity);
    void SetInvertLook(bool invert);
    // Steps the way the panel's buttons do: volume by a tenth, sensitivity by a quarter.
    void VolumeUp() { SetVolume(volume() + 0.1f); }
    void VolumeDown() { SetVolume(volume() - 0.1f); }
    void SensitivityUp() { SetSensitivity(sensitivity() + 0.25f); }
    void SensitivityDown() { SetSensitivity(sensitivity() - 0.25f); }
    void ToggleInvertLook() { SetInvertLook(!invertLook()); }

    float volume() const;
    float sensitivity() const;
    bool invertLook() const;

private:
    // A stored number, or `fallback` with a warning when the key holds something else.
    double Stored(const char* key, double fallback, double low, double high);
    void Trace();

    bool open_ = false;
};

} // namespace gloam
