// The settings panel: the stored values read and applied at start, and the rows that change
// them.
#include "hud/SettingsPanel.h"

#include "host/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gloam {

void SettingsPanel::Visit(SettingsVisitor& v) {
    HudText::Visit(v);
}

const OpTable& SettingsPanel::Ops() const {
    static const OpTable table{Bind("Open", &SettingsPanel::Open),
                               Bind("Close", &SettingsPanel::Close),
                               Bind("Toggle", &SettingsPanel::Toggle),
                               Bind("SetVolume", &SettingsPanel::SetVolume),
                               Bind("SetSensitivity", &SettingsPanel::SetSensitivity),
                               Bind("SetInvertLook", &SettingsPanel::SetInvertLook),
                               Bind("VolumeUp", &SettingsPanel::VolumeUp),
                               Bind("VolumeDown", &SettingsPanel::VolumeDown),
                               Bind("SensitivityUp", &SettingsPanel::SensitivityUp),
                               Bind("SensitivityDown", &SettingsPanel::SensitivityDown),
                               Bind("ToggleInvertLook", &SettingsPanel::ToggleInvertLook)};
    return table;
}

// The three getters read the live value from the world and keep no copy here, so panels in the
// same world agree.
float SettingsPanel::volume() const {
    return MasterVolume(world());
}
float SettingsPanel::sensitivity() const {
    return world().input().lookSensitivity;
}
bool SettingsPanel::invertLook() const {
    return world().input().invertLook;
}

// Reads a number stored as either Float or Int. Text or another kind becomes NAN, which fails the
// finite test below and so takes the same warning path as a number out of range.
double SettingsPanel::Stored(const char* key, double fallback, double low, double high) {
    Prefs& p = world().prefs();
    const Prefs::Kind kind = p.KindOf(key);
    // A key never written is normal, for instance before the first change, so it gives no warning.
    if (kind == Prefs::Kind::Missing) return fallback;
    const double v = kind == Prefs::Kind::Float ? p.GetFloat(key)
                     : kind == Prefs::Kind::Int ? static_cast<double>(p.GetInt(key))
                                                : NAN;
    // Both ends are allowed. A value outside is refused, not clamped: a stored volume of 1.5 gives
    // the fallback, not 1.
    if (std::isfinite(v) && v >= low && v <= high) return v;
    // The preference itself is left as it is; the next call of its setter overwrites it.
    LogWarning("SettingsPanel on " + gameObject().Path() + ": the preference \"" + key +
               "\" holds " +
               (kind == Prefs::Kind::Text ? "the text \"" + p.GetString(key) + "\""
                                          : "a value out of its range") +
               "; using " + std::to_string(fallback) + " until the setting is changed");
    return fallback;
}

void SettingsPanel::Start() {
    // What the player chose last time, applied without rewriting it.
    SetMasterVolume(world(), static_cast<float>(Stored(kVolumeKey, volume(), 0, 1)));
    // The current sensitivity is the fallback, so a missing or refused preference leaves the look
    // as it was.
    world().input().lookSensitivity = static_cast<float>(
        Stored(kSensitivityKey, sensitivity(), kMinSensitivity, kMaxSensitivity));
    // The flag goes through Stored as 0 or 1 and is cut at 0.5, so a stored Float of 0.7 counts as
    // inverted.
    world().input().invertLook = Stored(kInvertKey, invertLook() ? 1 : 0, 0, 1) >= 0.5;
}

void SettingsPanel::Trace() {
    if (world().trace().On())
        world().trace().Emit("settings.player", {{"obj", gameObject().Path()},
                                                 {"volume", volume()},
                                                 {"sensitivity", sensitivity()},
                                                 {"invert", invertLook()}});
}

// Clamps, then rounds to hundredths, which stops float error from building up over repeated steps.
// From 0.95, a step up makes 1.05 and ends at 1.
void SettingsPanel::SetVolume(float v) {
    // Whole tenths, so steps of 0.1 land on 0 and 1 exactly.
    v = std::round(std::clamp(v, 0.0f, 1.0f) * 100) / 100;
    SetMasterVolume(world(), v);
    world().prefs().SetFloat(kVolumeKey, v);
    Trace();
}

void SettingsPanel::SetSensitivity(float s) {
    // Both limits are whole quarters, so quarter steps meet them exactly; from 2.9 a step up makes
    // 3.15 and ends at 3.
    s = std::round(std::clamp(s, kMinSensitivity, kMaxSensitivity) * 100) / 100;
    // Set before Trace, which reads the live value back through sensitivity().
    world().input().lookSensitivity = s;
    world().prefs().SetFloat(kSensitivityKey, s);
    Trace();
}

void SettingsPanel::SetInvertLook(bool invert) {
    world().input().invertLook = invert;
    // Stored as an Int, a kind that Stored accepts when Start reads it back.
    world().prefs().SetInt(kInvertKey, invert ? 1 : 0);
    Trace();
}

void SettingsPanel::OnGUI() {
    if (!open_) return;
    Gui& gui = world().gui();
    const Vec2 screen = ScreenSize(gui);
    const float w = screen.x, h = screen.y;
    // Centres the panel: on a 1280 by 720 screen x is 380 and y0 is 210.
    const float pw = 520, ph = 300, x = w * 0.5f - pw / 2, y0 = h * 0.5f - ph / 2;
    gui.Box({x, y0, pw, ph}, "");
    GuiStyle label = gui.skin.label;
    label.alignment = GuiAlign::MiddleLeft;
    label.charWidth = 9.5f;
    GuiStyle value = label;
    value.alignment = GuiAlign::MiddleCenter;
    const GuiStyle button = ButtonStyle(gui);
    GuiStyle title = value;
    title.fontSize = 18;
    title.lineHeight = 24;
    gui.Label({x, y0 + 10, pw, 30}, Text("Settings.Player", "Settings"), title);

    // Shared by the rows: each call of row copies the text into a string first, so the buffer can
    // be filled again for the next row.
    char buf[32];
    float y = y0 + 56;
    // One row: its caption, then a minus button, the value and a plus button (or one button
    // that flips the value when `minus` is false).
    auto row = [&](const char* field, const char* fallback, const std::string& shown, bool stepper,
                   auto&& down, auto&& up) {
        gui.Label({x + 20, y, 230, 36}, Text(field, fallback), label);
        if (stepper) {
            if (gui.Button({x + 260, y, 44, 36}, "-", button)) down();
            // The text was formatted before the row ran, so a click on minus shows its new value
            // at the next draw.
            gui.Label({x + 308, y, 110, 36}, shown, value);
            if (gui.Button({x + 422, y, 44, 36}, "+", button)) up();
        } else if (gui.Button({x + 260, y, 206, 36}, shown, button)) {
            // The single button uses only `up`, which is why the invert row passes an empty
            // `down`.
            up();
        }
        y += 48;
    };
    // Rounded to the nearest whole percent, because a plain cast would show one too few when the
    // product lands just below a whole number.
    std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(std::lround(volume() * 100)));
    row(
        "Settings.Volume", "Master volume", buf, true, [&] { VolumeDown(); }, [&] { VolumeUp(); });
    std::snprintf(buf, sizeof buf, "%.2f", sensitivity());
    row(
        "Settings.Sensitivity", "Look sensitivity", buf, true, [&] { SensitivityDown(); },
        [&] { SensitivityUp(); });
    row(
        "Settings.InvertLook", "Invert look",
        invertLook() ? Text("Settings.On", "On") : Text("Settings.Off", "Off"), false, [] {},
        [&] { ToggleInvertLook(); });
    // Only hides the panel: each change was applied and stored when it was made, so nothing is
    // left to save or undo.
    if (gui.Button({x + pw / 2 - 100, y0 + ph - 56, 200, 40}, Text("Settings.Back", "Back"),
                   button))
        Close();
}

} // namespace gloam
