// Text lookup and measure for the player's screen.
#include "hud/HudText.h"

#include "kits/talkwork/Localization.h"
#include "kits/talkwork/TalkworkController.h"

namespace gloam {

// Looks up words for the derived screen components and gives them shared styles and box sizes.
// Text tries the component's own table, then the dialogue kit's, then the caller's fallback, so
// callers get words even with no table set.
void HudText::Visit(SettingsVisitor& v) {
    v.Describe({"the text table read; none: the dialogue kit's default table"});
    v.AssetField("textTable", textTable, AssetKind::Lexicon);
}

std::string HudText::Text(std::string_view field, std::string_view fallback) {
    const Asset* asset = textTable;
    if (!asset)
        if (auto* kit = talkwork::TalkworkController::Find(world()))
            asset = kit->displaySettings.localizationSettings.textTable;
    const talkwork::Lexicon* table = talkwork::GetLexicon(world(), asset);
    if (table && table->HasField(field)) {
        // A field that exists but is empty in the current language goes on to the fallback too.
        std::string text = talkwork::GetText(world(), *table, field);
        if (!text.empty()) return text;
    }
    // `insert` reports true only for a field not seen before; GUI passes ask for the same text
    // again and again, and would otherwise flood the log.
    if (warned_.insert(std::string(field)).second)
        LogWarning(std::string(TypeName()) + " on " + gameObject().Path() + ": " +
                   (table ? "the text table '" + table->name + "' has no field '" +
                                std::string(field) + "'; add it"
                          : "no text table for '" + std::string(field) +
                                "'; set textTable to a lexicon of game.json") +
                   " (showing \"" + std::string(fallback) + "\")");
    return std::string(fallback);
}

GuiStyle HudText::TextStyle(const Gui& gui) {
    GuiStyle s = gui.skin.box;
    s.alignment = GuiAlign::MiddleCenter;
    s.charWidth = 9.5f;
    s.padding = GuiOffset{8, 8, 4, 4};
    s.stretchWidth = false;
    return s;
}

GuiStyle HudText::ButtonStyle(const Gui& gui) {
    GuiStyle s = gui.skin.button;
    s.charWidth = 9.5f;
    return s;
}

Vec2 HudText::ScreenSize(const Gui& gui) {
    return {static_cast<float>(gui.screenWidth()), static_cast<float>(gui.screenHeight())};
}

// Width grows by twice `pad` and height by `pad` once: the default 6 adds 6 px left and right, but
// 3 px above and below.
GuiRect HudText::Fit(const Gui& gui, std::string_view text, const GuiStyle& style, Vec2 centre,
                     float pad) {
    const Vec2 size = gui.CalcSize(text, style) + Vec2(2 * pad, pad);
    return {centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y};
}

} // namespace gloam
