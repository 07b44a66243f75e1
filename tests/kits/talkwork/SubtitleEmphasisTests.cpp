// A subtitle panel draws its line's emphasis marks as styled stretches of the GUI's text, and
// the stretches keep to their words when the panel wraps the line.
#include "kits/talkwork/FormattedText.h"
#include "kits/talkwork/KitScenes.h"
#include "kits/talkwork/SubtitlePanel.h"

#include <gtest/gtest.h>

using namespace gloam;
using namespace gloam::test;

namespace {

TEST(SubtitleEmphasis, MarkedWordsAreDrawnInTheirStylesAcrossTheLinesTheyWrapOnto) {
    TestGame g(RegisterKits);
    // 100 pixels wide: 12 code points a line once the label's margin and padding are off.
    g.Scene("Room", json::array({{{"name", "Panel"},
                                  {"components", json::array({{{"type", "SubtitlePanel"},
                                                               {"size", {100, 80}},
                                                               {"showSpeakerName", false}}})}}}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    std::vector<talkwork::EmphasisSetting> styles(4);
    styles[0].color = {0.9f, 0.8f, 0.3f, 1};
    styles[0].italic = true;
    styles[1].color = {0.9f, 0.2f, 0.2f, 1};
    styles[1].bold = true;
    styles[1].underline = true;
    talkwork::Subtitle line;
    line.formattedText = talkwork::ParseFormattedText(
        "the [em1]cellar door[/em1] is [em2]unbelievablylongword[/em2]", styles, nullptr);
    g.Get<talkwork::SubtitlePanel>("/Panel").ShowSubtitle(&line);
    g.Step();

    const GuiDrawCommand* text = nullptr;
    for (const GuiDrawCommand& c : g.world().gui().drawList().commands)
        if (c.kind == GuiDrawCommand::Kind::Text) text = &c;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "the cellar\ndoor is\nunbelievably\nlongword");
    ASSERT_EQ(text->spans.size(), 2u);
    const auto words = [&](const GuiTextSpan& s) { return text->text.substr(s.start, s.length); };
    // A space that became a line break, and a break cut into a word, stay inside the stretch.
    EXPECT_EQ(words(text->spans[0]), "cellar\ndoor");
    EXPECT_TRUE(text->spans[0].italic && !text->spans[0].bold);
    EXPECT_EQ(text->spans[0].color, (GuiColor{0.9f, 0.8f, 0.3f, 1}));
    EXPECT_EQ(words(text->spans[1]), "unbelievably\nlongword");
    EXPECT_TRUE(text->spans[1].bold && text->spans[1].underline && !text->spans[1].italic);

    // A plain line draws no stretches.
    line.formattedText = talkwork::ParseFormattedText("nothing marked", styles, nullptr);
    g.Get<talkwork::SubtitlePanel>("/Panel").ShowSubtitle(&line);
    g.Step();
    for (const GuiDrawCommand& c : g.world().gui().drawList().commands)
        EXPECT_TRUE(c.spans.empty());
}

} // namespace
