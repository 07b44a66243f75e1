// The prompt: the interactor's current interactable and its localised verb.
#include "hud/InteractionPrompt.h"

#include "hud/HudState.h"
#include "kits/shooter/Interactable.h"
#include "kits/shooter/Interactor.h"
#include "kits/shooter/PlayerEventHandler.h"

namespace gloam {

// Works out the prompt's text from the first interactor found and draws it below the screen's
// centre. An empty text is the sign for no prompt, so shownText holds the conditions on the
// interactor and its target, and OnGUI adds only the hidden screen.
void InteractionPrompt::Visit(SettingsVisitor& v) {
    HudText::Visit(v);
    v("offset", offset, {"how far below the screen's centre the prompt stands", "px"});
}

std::string InteractionPrompt::shownText() {
    const Interactor* interactor = world().FindFirst<Interactor>();
    if (!interactor || !interactor->promptShown() || !interactor->handler()) return {};
    const Interactable* target = interactor->handler()->currentInteractable();
    if (!target || target->promptText.empty()) return {};
    // The promptText is its own fallback: "Open" still shows as "Open" when the table has no
    // "Prompt.Open".
    return Text("Prompt." + target->promptText, target->promptText);
}

void InteractionPrompt::OnGUI() {
    if (hud::PlayerScreenHidden(world())) return;
    const std::string text = shownText();
    if (text.empty()) return;
    Gui& gui = world().gui();
    const GuiStyle style = TextStyle(gui);
    gui.Box(Fit(gui, text, style, {gui.screenWidth() * 0.5f, gui.screenHeight() * 0.5f + offset}),
            text, style);
}

} // namespace gloam
