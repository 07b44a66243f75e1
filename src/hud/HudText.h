// The base of the player's screen components that show words: texts from a dialogue-kit text
// table in the current language, and a text style whose measure fits the drawn font, so a box
// sized from its text holds it whole.
#pragma once

#include "host/World.h"

#include <set>
#include <string>
#include <string_view>

namespace gloam {

class HudText : public Behaviour {
public:
    // The text table read; none: the dialogue kit's default table (its display settings).
    const Asset* textTable = nullptr;

    void Visit(SettingsVisitor& v) override;

protected:
    // The field's text in the current language. Without a table, or a field of that name, the
    // fallback (the English text), and one warning per missing field naming the fix.
    std::string Text(std::string_view field, std::string_view fallback);
    // The skin's box with a measure a little wider than the drawn glyphs (DejaVu Sans at the
    // skin's size runs up to 9 px a letter), centred.
    static GuiStyle TextStyle(const Gui& gui);
    // The skin's button with the same measure, for buttons whose words are looked up.
    static GuiStyle ButtonStyle(const Gui& gui);
    // The screen's width and height in GUI pixels.
    static Vec2 ScreenSize(const Gui& gui);
    // A rectangle centred on `centre` that holds `text` in `style`, with `pad` pixels more on
    // each side.
    static GuiRect Fit(const Gui& gui, std::string_view text, const GuiStyle& style, Vec2 centre,
                       float pad = 6);

private:
    std::set<std::string, std::less<>> warned_;
};

} // namespace gloam
