// Subtitle panels: what they remember, show and trace.
#include "kits/talkwork/SubtitlePanel.h"

#include "host/Gui.h"
#include "host/Requirements.h"
#include "host/World.h"

namespace gloam::talkwork {

// Remembers one line and draws it from OnGUI, with its object's active flag as the shown state.
// ShowSubtitle sets or clears the line, its speaker and its text together, then goes through
// SetShown, as Hide does.
void SubtitlePanel::Visit(SettingsVisitor& v) {
    v("position", position, {"top-left corner on the screen", "px"});
    v("size", size, {"width and height", "px"});
    v("showSpeakerName", showSpeakerName, {"lines show as \"Speaker: text\""});
}

void SubtitlePanel::Require(Requirements& r) const {
    r.AtLeast("size.x", size.x, 0, "a panel cannot be narrower than none");
    r.AtLeast("size.y", size.y, 0, "a panel cannot be lower than none");
}

void SubtitlePanel::SetShown(bool shown) {
    GameObject& self = gameObject();
    // Only a real change of the flag goes on, so hiding a hidden panel emits no trace.
    if (self.activeSelf() == shown) return;
    self.SetActive(shown);
    if (world().trace().On())
        world().trace().Emit("panel", {{"panel", self.Path()}, {"shown", shown}});
}

void SubtitlePanel::Hide() {
    // The line stays remembered: currentSubtitle() and text() still return it after a plain Hide.
    SetShown(false);
}

void SubtitlePanel::ShowSubtitle(const Subtitle* subtitle) {
    // A null subtitle and one with an empty text take the same path below.
    if (subtitle && !subtitle->formattedText.text.empty()) {
        current_ = *subtitle;
        speakerName_ = subtitle->speakerInfo.name;
        text_ = subtitle->formattedText.text;
        if (world().trace().On())
            world().trace().Emit(
                "subtitle",
                {{"panel", gameObject().Path()}, {"speaker", speakerName_}, {"text", text_}});
        // Activated last, when the name and text are already those of the new line.
        SetShown(true);
    } else {
        current_.reset();
        speakerName_.clear();
        text_.clear();
        SetShown(false);
    }
}

void SubtitlePanel::OnGUI() {
    Gui& gui = world().gui();
    const GuiRect area{position.x, position.y, size.x, size.y};
    gui.Box(area, "");
    // A copy of the skin's label style, so that word wrap is turned on for this text alone.
    GuiStyle text = gui.skin.label;
    text.wordWrap = true;
    gui.BeginArea(area);
    if (showSpeakerName && !speakerName_.empty()) gui.Label(speakerName_);
    // The line's emphasis marks, in the styles of the database's [em1]..[em4].
    const std::vector<GuiTextSpan> spans =
        current_ ? EmphasisSpans(current_->formattedText) : std::vector<GuiTextSpan>{};
    // `text_` and `current_` are set together, so the spans match the text drawn.
    gui.Label(text_, text, spans);
    gui.EndArea();
}

} // namespace gloam::talkwork
